// A URL and a header block through the URL and cookie helpers.

#include "web/url.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  (void)kestrani::url_host(input);
  (void)kestrani::url_host(input, true);
  (void)kestrani::url_path(input);
  (void)kestrani::url_port(input);
  (void)kestrani::collect_set_cookies(input);
  return 0;
}
