#include "web/web_fetch_com.h"

#include "web/curl_handles.h"
#include "web/transfer.h"
#include "web/url.h"

#include <string>

namespace kestrani {
namespace {

constexpr int kDefaultTimeoutSeconds = 15;
constexpr int kDefaultTotalSeconds = 60;

// A method must be one HTTP token; anything else would rewrite the request line.
bool valid_method(std::string_view method) {
  constexpr std::string_view extra = "!#$%&'*+-.^_`|~";
  for (char c : method) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    extra.find(c) != std::string_view::npos;
    if (!ok)
      return false;
  }
  return !method.empty();
}

bool fill_headers(CurlHeaderList& list, const std::string& referer, const std::string& cookies) {
  bool ok = list.append("Referrer: " + referer) &&
            list.append("Accept: " + std::string(kBrowserAccept)) &&
            list.append("Accept-Language: zh-cn") &&
            list.append("Content-Type: application/x-www-form-urlencoded");
  if (ok && !cookies.empty())
    ok = list.append("Cookie: " + cookies);
  // Keeps libcurl from asking for "100 Continue" before a large body.
  return ok && list.append("Expect:");
}

} // namespace

Bytes web_fetch_com(std::string_view url, const ComFetchOptions& options) {
  if (options.cancel && options.cancel->load())
    return {};
  const std::string method = options.method.empty() ? std::string("GET") : options.method;
  const std::string referer = options.referer.empty() ? std::string(url) : options.referer;
  if (!valid_method(method) || has_line_break(url) || has_line_break(referer) ||
      has_line_break(options.cookies))
    return {};
  const std::string target = encode_blanks(url);

  CurlEasy easy_handle = make_request_easy(target, "http,https", CURL_HTTP_VERSION_1_1);
  if (!easy_handle)
    return {};
  CURL* easy = easy_handle.get();

  // Four limits of the same length: name resolution and connect (libcurl
  // counts them together), then sending and receiving, which end the request
  // when no byte has come for that long. Over them all a limit for the whole
  // request, so that a server trickling bytes cannot hold the start for ever.
  const int seconds = time_limit_seconds(options.timeout_seconds, kDefaultTimeoutSeconds);
  const int total = time_limit_seconds(options.total_seconds, kDefaultTotalSeconds);
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(seconds) * 1000L);
  curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(total) * 1000L);

  if (!options.proxy.empty()) {
    curl_easy_setopt(easy, CURLOPT_PROXY, options.proxy.c_str());
    curl_easy_setopt(easy, CURLOPT_NOPROXY, "");
    if (!options.proxy_user.empty()) {
      curl_easy_setopt(easy, CURLOPT_PROXYUSERNAME, options.proxy_user.c_str());
      curl_easy_setopt(easy, CURLOPT_PROXYPASSWORD, options.proxy_password.c_str());
      curl_easy_setopt(easy, CURLOPT_PROXYAUTH,
                       static_cast<long>(CURLAUTH_BASIC | CURLAUTH_DIGEST));
    }
  }

  CurlHeaderList headers;
  if (!fill_headers(headers, referer, options.cookies))
    return {};
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers.get());

  if (method == "GET" && options.post_data.empty()) {
    curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
  } else if (method == "HEAD" && options.post_data.empty()) {
    curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
  } else if (method == "POST" || !options.post_data.empty()) {
    // The body goes with whatever method the caller named, as the send call did.
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                     static_cast<curl_off_t>(options.post_data.size()));
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, options.post_data.data());
    if (method != "POST")
      curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
  } else {
    curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
  }

  TransferResult result =
      run_transfer(easy, options.cancel, nullptr, std::chrono::seconds(seconds));
  if (!result.complete)
    return {};
  if (options.returned_cookies) {
    const std::string added = collect_set_cookies(result.header_block);
    if (!added.empty()) {
      if (!options.returned_cookies->empty())
        *options.returned_cookies += "; ";
      *options.returned_cookies += added;
    }
  }
  return std::move(result.body);
}

} // namespace kestrani
