#include "web/transfer_session.h"

#include "web/web_fetch.h"

#include <malloc.h>

#include <mutex>

namespace kestrani {
namespace {

// Response bodies are a few hundred kilobytes each. With glibc's defaults each
// one gets a mapping of its own from the system, faulted in page by page and
// unmapped again when the picture is written: a large share of a run's CPU time.
// Kept in the heap, the next body reuses the same pages. Freed memory beyond
// the trim threshold still goes back to the system.
void keep_body_buffers_in_heap() {
  static std::once_flag once;
  std::call_once(once, [] {
    mallopt(M_MMAP_THRESHOLD, 4 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 16 * 1024 * 1024);
  });
}

} // namespace

TransferSession::TransferSession() {
  web_global_init();
  keep_body_buffers_in_heap();
  if (!driver_.multi())
    return;
  // Enough idle connections for every host an item's pictures come from, few
  // enough that five workers never hold more than a server will serve at once.
  curl_multi_setopt(driver_.multi(), CURLMOPT_MAXCONNECTS, static_cast<long>(kMaxParallel));
}

TransferSession::~TransferSession() = default;

void TransferSession::keep_download_easy(CurlEasy easy) {
  if (easy && idle_downloads_.size() < static_cast<size_t>(kMaxParallel))
    idle_downloads_.push_back(std::move(easy));
}

CurlEasy TransferSession::take_download_easy() {
  if (idle_downloads_.empty())
    return {};
  CurlEasy easy = std::move(idle_downloads_.back());
  idle_downloads_.pop_back();
  return easy;
}

} // namespace kestrani
