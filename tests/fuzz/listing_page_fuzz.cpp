// A listing page's text through the crawler's page reader: whatever the page,
// every offer it yields has an offer id.

#include "collection/listing_page.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view page(reinterpret_cast<const char*>(data), size);
  const kestrani::ListingPage read = kestrani::read_listing_page(page, "item.taobao.localhost");
  (void)kestrani::page_style_name(read.style);
  for (const auto& offer : read.offers) {
    if (offer.offer_id.empty())
      std::abort();
  }
  return 0;
}
