// An address typed into the box: its listing classification and the crawl
// page limit of any count text. A classified address always has a kind.

#include "collection/address_intake.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view address(reinterpret_cast<const char*>(data), size);
  const kestrani::ListClassification listing = kestrani::classify_list_address(address);
  if (!listing.key.empty() && listing.kind == kestrani::ListKind::None)
    std::abort();
  const long long limit = kestrani::crawl_page_limit(address);
  if (limit < 1 || limit > kestrani::kMaxCrawlPages)
    std::abort();
  return 0;
}
