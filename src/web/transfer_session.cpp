#include "web/transfer_session.h"

#include "web/web_fetch.h"

namespace kestrani {

TransferSession::TransferSession() {
  web_global_init();
  multi_.reset(curl_multi_init());
  if (!multi_)
    return;
  // Enough idle connections for every host an item's pictures come from, few
  // enough that five workers never hold more than a server will serve at once.
  curl_multi_setopt(multi_.get(), CURLMOPT_MAXCONNECTS, static_cast<long>(kMaxParallel));
}

TransferSession::~TransferSession() = default;

} // namespace kestrani
