#include "web/download.h"

#include "web/retry_after.h"

#include "web/curl_handles.h"
#include "web/transfer.h"
#include "web/transfer_session.h"

#include <algorithm>
#include <string>

namespace kestrani {
namespace {

constexpr long kConnectTimeoutMs = 30'000;
// Pictures run to hundreds of kilobytes: reads of kPictureReadBytes take a few
// calls and wake-ups each instead of dozens with libcurl's default of 16 KiB.
std::atomic<long> read_bytes{kPictureReadBytes};

} // namespace

void set_picture_read_bytes(long bytes) {
  read_bytes = std::clamp(bytes, 1024L, 512L * 1024L);
}

long picture_read_bytes() {
  return read_bytes;
}

CurlEasy make_download_easy(const std::string& target, curl_slist* headers,
                            TransferSession* session) {
  const bool keep_alive = session != nullptr;
  if (keep_alive) {
    // A kept handle was set up here for an earlier picture and holds every
    // setting but the address and the header list: setting those two costs
    // far less than resetting the handle and setting all of them again.
    if (CurlEasy kept = session->take_download_easy()) {
      if (curl_easy_setopt(kept.get(), CURLOPT_URL, target.c_str()) == CURLE_OK &&
          curl_easy_setopt(kept.get(), CURLOPT_HTTPHEADER, headers) == CURLE_OK)
        return kept;
    }
  }
  // HTTP/1.0 closes the connection after the answer; HTTP/1.1 keeps it for the next one.
  CurlEasy easy_handle = make_request_easy(
      target, "http,https", keep_alive ? CURL_HTTP_VERSION_1_1 : CURL_HTTP_VERSION_1_0);
  if (!easy_handle)
    return easy_handle;
  CURL* easy = easy_handle.get();
  curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, kConnectTimeoutMs);
  curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, kDownloadLimitSeconds * 1000L);
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
  if (keep_alive)
    curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, picture_read_bytes());
  return easy_handle;
}

FetchAttempt download_attempt(std::string_view url, const std::atomic<bool>* cancel,
                              TransferSession* session) {
  if (cancel && cancel->load())
    return {};
  if (url.empty() || has_line_break(url))
    return refused_attempt();
  const std::string target = encode_blanks(url);

  CurlHeaderList headers;
  if (!headers.append(kDownloadAccept))
    return {};
  MultiDriver* const driver = session ? session->driver() : nullptr;
  TransferSession* const keeping = driver ? session : nullptr;
  CurlEasy easy_handle = make_download_easy(target, headers.get(), keeping);
  if (!easy_handle)
    return {};

  TransferResult result =
      run_transfer(easy_handle.get(), cancel, driver, std::chrono::seconds(kDownloadStallSeconds));
  if (keeping)
    keeping->keep_download_easy(std::move(easy_handle));
  if (!result.complete)
    return {};
  FetchAttempt attempt{true, result.status, std::move(result.body), false};
  if (status_may_ask_to_wait(result.status))
    attempt.retry_after = parse_retry_after(result.header_block, std::time(nullptr));
  return attempt;
}

Bytes download_bytes(std::string_view url, const std::atomic<bool>* cancel) {
  FetchAttempt attempt = download_attempt(url, cancel);
  // An error page is not a picture.
  if (attempt.status >= 400)
    return {};
  return std::move(attempt.body);
}

} // namespace kestrani
