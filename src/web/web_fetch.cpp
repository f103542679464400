#include "web/web_fetch.h"

#include "core/text.h"
#include "web/curl_handles.h"
#include "web/retry_after.h"
#include "web/transfer.h"
#include "web/transfer_session.h"
#include "web/url.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

namespace kestrani {
namespace {

constexpr const char* kUserAgent = "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)";
constexpr const char* kAcceptLanguageLine = "Accept-Language: zh-cn\r\n";
constexpr const char* kFormContentTypeLine = "Content-Type: application/x-www-form-urlencoded\r\n";
constexpr int kDefaultTimeoutSeconds = 90;

enum class Method { get, post, other };

Method method_of(const std::string& method) {
  const std::string lower = to_lower_ascii(method);
  if (lower.empty() || lower == "get")
    return Method::get;
  if (lower == "post")
    return Method::post;
  return Method::other;
}

std::string without_spaces(std::string_view text) {
  return replace_all(text, " ", "");
}

// Host names as they appear in addresses the system reads: letters, digits,
// dots, dashes and underscores. Anything else could make the rebuilt address
// below point somewhere the caller did not name.
bool plausible_host(std::string_view host) {
  if (host.empty())
    return false;
  for (char c : host) {
    const bool ok =
        (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_';
    if (!ok)
      return false;
  }
  return true;
}

// The address the request goes to, rebuilt from its host, port and object name
// the way the engine has always split it. Empty when it cannot be requested.
std::string request_target(std::string_view url) {
  const std::string host = url_host(url);
  if (!plausible_host(host))
    return {};
  int port = url_port(url);
  if (port == 0)
    port = 80; // a port that is not a number means the service's default
  return "http://" + host + ":" + std::to_string(port) + encode_blanks(url_path(url));
}

// Only the http scheme is handled: an address naming another one is refused
// rather than split into a host that does not exist.
bool names_other_scheme(std::string_view url) {
  const size_t colon = url.find("://");
  if (colon == std::string_view::npos)
    return false;
  const std::string_view scheme = url.substr(0, colon);
  for (char c : scheme) {
    const bool scheme_char = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                             (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
    if (!scheme_char)
      return false; // "://" further on, in the path or query
  }
  return scheme != "http";
}

// Splits header text at its line ends; empty lines go.
std::vector<std::string> header_lines(std::string_view text) {
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos)
      end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    if (!line.empty() && line.back() == '\r')
      line.remove_suffix(1);
    if (!line.empty())
      lines.emplace_back(line);
    pos = end + 1;
  }
  return lines;
}

bool is_header(std::string_view line, std::string_view name) {
  return starts_with_nocase(line, name) && line.size() > name.size() && line[name.size()] == ':';
}

// The request's own header text: the caller's lines, then the default lines
// that are missing, then for a POST with a body its Content-Type. The
// Content-Length line that closes the text is libcurl's: it writes the same line
// in the same place, and drops it when a redirect turns the POST into a GET
// (a length without a body would leave the server waiting for it).
std::string header_text(std::string_view url, const WebFetchOptions& options, Method method) {
  std::string text = options.extra_headers;
  // A last line without its line end would swallow the first default line.
  if (!text.empty() && text.back() != '\n')
    text += "\r\n";
  if (!contains_nocase(text, "Accept: "))
    text += "Accept: " + std::string(kBrowserAccept) + "\r\n";
  if (!contains_nocase(text, "Referer: "))
    text += "Referer: " + std::string(url) + "\r\n";
  if (!contains_nocase(text, "Accept-Language: "))
    text += kAcceptLanguageLine;
  if (method == Method::post && !options.post_data.empty() &&
      !contains_nocase(text, "Content-Type: "))
    text += kFormContentTypeLine;
  return text;
}

bool fill_headers(CurlHeaderList& list, const std::string& text, Method method,
                  const WebFetchOptions& options) {
  const bool body = method == Method::post && !options.post_data.empty();
  for (const std::string& line : header_lines(text)) {
    // With a body, the only length sent is the body's own.
    if (body && is_header(line, "Content-Length"))
      continue;
    if (!list.append(line))
      return false;
  }
  // An empty value keeps libcurl from adding a header of its own: its
  // "Accept: */*", "Expect: 100-continue", "Proxy-Connection: Keep-Alive", and a
  // POST without a body carries no Content-Type or Content-Length at all.
  std::vector<const char*> suppressed = {"Accept:", "Expect:", "Proxy-Connection:"};
  if (method == Method::post && !body) {
    suppressed.push_back("Content-Type:");
    suppressed.push_back("Content-Length:");
  }
  for (const char* line : suppressed) {
    if (!list.append(line))
      return false;
  }
  return true;
}

// The lines a hop to another host carries: the browser's Accept and
// Accept-Language, no Referer (libcurl adds none of its own).
bool fill_other_host_headers(CurlHeaderList& list) {
  return list.append("Accept: " + std::string(kBrowserAccept)) &&
         list.append(std::string(kAcceptLanguageLine, std::strlen(kAcceptLanguageLine) - 2)) &&
         list.append("Expect:") && list.append("Proxy-Connection:");
}

// Scheme, host and port of an address, as libcurl reads it; empty when it
// cannot read it. Two addresses with the same origin go to the same server.
std::string origin_of(const std::string& url) {
  CURLU* handle = curl_url();
  if (!handle)
    return {};
  std::string origin;
  if (curl_url_set(handle, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
    char* scheme = nullptr;
    char* host = nullptr;
    char* port = nullptr;
    if (curl_url_get(handle, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
        curl_url_get(handle, CURLUPART_HOST, &host, 0) == CURLUE_OK &&
        curl_url_get(handle, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK)
      origin = to_lower_ascii(scheme) + "://" + to_lower_ascii(host) + ":" + port;
    curl_free(scheme);
    curl_free(host);
    curl_free(port);
  }
  curl_url_cleanup(handle);
  return origin;
}

bool is_redirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// What a hop after a redirect asks with: 303 turns any method but HEAD into a
// GET, 301 and 302 turn a POST into one (what browsers and libcurl do); 307 and
// 308 keep method and body.
Method method_after(Method method, long status) {
  if (status == 303 || ((status == 301 || status == 302) && method == Method::post))
    return Method::get;
  return method;
}

constexpr int kMaxRedirects = 10;

} // namespace

// Redirects are followed here rather than by libcurl, because libcurl sends
// the same header lines to every host on the way: the Referer holds the first
// address (for the API request, the signed one with its key), and the
// caller's lines, cookies and credentials are meant for the first host alone.
// A hop to another host goes out with the browser defaults only.
unsigned long long body_size(const FetchAttempt& attempt) {
  return attempt.body_file ? attempt.body_file->size() : attempt.body.size();
}

FetchAttempt web_fetch_attempt(std::string_view url, const WebFetchOptions& options) {
  if (options.cancel && options.cancel->load())
    return {};
  const Method method = method_of(options.method);
  if (method == Method::other)
    return refused_attempt();
  if (has_line_break(url) || has_line_break(options.cookies) || names_other_scheme(url))
    return refused_attempt();
  const std::string target = request_target(url);
  if (target.empty())
    return refused_attempt();

  const std::string proxy = without_spaces(options.proxy);
  // Only an HTTP proxy: a scheme in the text must not turn it into another kind.
  if (!proxy.empty() && contains(proxy, "://") && !starts_with_nocase(proxy, "http://"))
    return refused_attempt();
  const bool own_cookies = !trim(options.cookies).empty();
  const bool shared_cookies = !own_cookies || options.use_system_cookie_store;
  CURLSH* store = shared_cookies ? shared_cookie_store() : nullptr;
  if (shared_cookies && !store)
    return {};

  CurlHeaderList headers;
  if (!fill_headers(headers, header_text(url, options, method), method, options))
    return {};
  // Another host gets the browser's own lines and nothing else.
  CurlHeaderList other_host_headers;
  if (!fill_other_host_headers(other_host_headers))
    return {};

  const int seconds = time_limit_seconds(options.timeout_seconds, kDefaultTimeoutSeconds);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  const std::string first_origin = origin_of(target);
  std::string hop_url = target;
  Method hop_method = method;
  for (int hop = 0;; ++hop) {
    const bool first_host = hop == 0 || origin_of(hop_url) == first_origin;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0)
      return {};

    CurlEasy easy_handle = make_request_easy(hop_url, "http", CURL_HTTP_VERSION_1_1);
    if (!easy_handle)
      return {};
    CURL* easy = easy_handle.get();
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy, CURLOPT_USERAGENT, kUserAgent);
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(left.count()));
    if (!proxy.empty()) {
      curl_easy_setopt(easy, CURLOPT_PROXY, proxy.c_str());
      curl_easy_setopt(easy, CURLOPT_PROXYTYPE, static_cast<long>(CURLPROXY_HTTP));
      curl_easy_setopt(easy, CURLOPT_NOPROXY, "");
    }
    if (first_host && !without_spaces(options.user_name).empty()) {
      curl_easy_setopt(easy, CURLOPT_USERNAME, options.user_name.c_str());
      if (!without_spaces(options.password).empty())
        curl_easy_setopt(easy, CURLOPT_PASSWORD, options.password.c_str());
      // More than one scheme makes libcurl wait for the server's challenge
      // instead of sending the credentials up front.
      curl_easy_setopt(easy, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC | CURLAUTH_DIGEST));
    }
    if (store) {
      curl_easy_setopt(easy, CURLOPT_SHARE, store);
      curl_easy_setopt(easy, CURLOPT_COOKIEFILE, ""); // switches the cookie engine on
    }
    if (first_host && own_cookies)
      curl_easy_setopt(easy, CURLOPT_COOKIE, options.cookies.c_str());
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER,
                     first_host ? headers.get() : other_host_headers.get());

    if (hop_method == Method::post) {
      curl_easy_setopt(easy, CURLOPT_POST, 1L);
      curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                       static_cast<curl_off_t>(options.post_data.size()));
      curl_easy_setopt(easy, CURLOPT_POSTFIELDS, options.post_data.data());
    } else {
      curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    }

    TransferResult result =
        run_transfer(easy, options.cancel, options.session ? options.session->driver() : nullptr,
                     std::chrono::seconds(std::max(options.stall_seconds, 0)));
    if (!result.complete)
      return {};
    char* location = nullptr;
    if (is_redirect(result.status) &&
        curl_easy_getinfo(easy, CURLINFO_REDIRECT_URL, &location) == CURLE_OK && location) {
      // Too many hops, or one to another host when the caller keeps to its
      // own: a failed answer, like a cut connection.
      if (hop + 1 > kMaxRedirects)
        return {};
      const std::string next(location);
      if (options.same_host_only && origin_of(next) != first_origin)
        return {};
      if (has_line_break(next))
        return {};
      hop_url = next;
      hop_method = method_after(hop_method, result.status);
      continue;
    }
    if (options.returned_cookies)
      *options.returned_cookies = collect_set_cookies(result.header_block);
    if (options.response_headers)
      *options.response_headers = result.header_block;
    FetchAttempt attempt{true, result.status, std::move(result.body), false};
    if (status_may_ask_to_wait(result.status))
      attempt.retry_after = parse_retry_after(result.header_block, std::time(nullptr));
    return attempt;
  }
}

Bytes web_fetch(std::string_view url, const WebFetchOptions& options) {
  return web_fetch_attempt(url, options).body;
}

} // namespace kestrani
