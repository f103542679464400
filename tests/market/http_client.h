#pragma once

#include <string>

namespace kestrani::test {

// A plain libcurl GET for the simulator's tests (no project code involved).
struct HttpResult {
  int curl_code = -1; // CURLcode; 0 when the transfer completed
  long status = 0;
  std::string body;
  std::string content_type;
};

HttpResult http_get(const std::string& url, long timeout_ms = 15000);

} // namespace kestrani::test
