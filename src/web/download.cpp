#include "web/download.h"

#include "web/curl_handles.h"
#include "web/transfer.h"

#include <string>

namespace kestrani {
namespace {

constexpr long kConnectTimeoutMs = 30'000;

} // namespace

FetchAttempt download_attempt(std::string_view url, const std::atomic<bool>* cancel) {
  if (cancel && cancel->load())
    return {};
  if (url.empty() || has_line_break(url))
    return refused_attempt();
  const std::string target = encode_blanks(url);

  CurlEasy easy_handle = make_request_easy(target, "http,https", CURL_HTTP_VERSION_1_0);
  if (!easy_handle)
    return {};
  CURL* easy = easy_handle.get();
  curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, kConnectTimeoutMs);
  curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, kDownloadLimitSeconds * 1000L);
  curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, static_cast<long>(kDownloadStallSeconds));

  CurlHeaderList headers;
  if (!headers.append("Accept: */*"))
    return {};
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers.get());

  TransferResult result = run_transfer(easy, cancel);
  if (!result.complete)
    return {};
  return FetchAttempt{true, result.status, std::move(result.body), false};
}

Bytes download_bytes(std::string_view url, const std::atomic<bool>* cancel) {
  FetchAttempt attempt = download_attempt(url, cancel);
  // An error page is not a picture.
  if (attempt.status >= 400)
    return {};
  return std::move(attempt.body);
}

} // namespace kestrani
