/*
 * Fetches one URL with a fresh libcurl handle and returns body, status and content type together
 * with the transfer's code, so a failed transfer also comes back as a result and not as an
 * exception.
 */
#include "market/http_client.h"

#include <curl/curl.h>

#include <memory>

namespace kestrani::test {

namespace {
// Returning a count other than the bytes received would make libcurl end the transfer with a write
// error.
size_t append(char* data, size_t size, size_t count, void* target) {
  static_cast<std::string*>(target)->append(data, size * count);
  return size * count;
}
} // namespace

HttpResult http_get(const std::string& url, long timeout_ms) {
  HttpResult result;
  const std::unique_ptr<CURL, void (*)(CURL*)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl)
    return result;
  curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, append);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &result.body);
  curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT_MS, timeout_ms);
  curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl.get(), CURLOPT_PROXY, "");
  result.curl_code = curl_easy_perform(curl.get());
  curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &result.status);
  char* type = nullptr;
  // The string belongs to the handle, so it is copied before the handle is cleaned up.
  if (curl_easy_getinfo(curl.get(), CURLINFO_CONTENT_TYPE, &type) == CURLE_OK && type != nullptr)
    result.content_type = type;
  return result;
}

} // namespace kestrani::test
