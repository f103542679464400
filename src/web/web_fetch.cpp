#include "web/web_fetch.h"

#include "core/text.h"
#include "web/curl_handles.h"
#include "web/retry_after.h"
#include "web/transfer.h"
#include "web/transfer_session.h"
#include "web/url.h"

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

} // namespace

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

  CurlEasy easy_handle = make_request_easy(target, "http", CURL_HTTP_VERSION_1_1);
  if (!easy_handle)
    return {};
  CURL* easy = easy_handle.get();
  curl_easy_setopt(easy, CURLOPT_USERAGENT, kUserAgent);

  const int seconds = time_limit_seconds(options.timeout_seconds, kDefaultTimeoutSeconds);
  curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(seconds) * 1000L);
  if (options.stall_seconds > 0) {
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, static_cast<long>(options.stall_seconds));
  }

  const std::string proxy = without_spaces(options.proxy);
  if (!proxy.empty()) {
    // Only an HTTP proxy: a scheme in the text must not turn it into another kind.
    if (contains(proxy, "://") && !starts_with_nocase(proxy, "http://"))
      return refused_attempt();
    curl_easy_setopt(easy, CURLOPT_PROXY, proxy.c_str());
    curl_easy_setopt(easy, CURLOPT_PROXYTYPE, static_cast<long>(CURLPROXY_HTTP));
    curl_easy_setopt(easy, CURLOPT_NOPROXY, "");
  }

  if (!without_spaces(options.user_name).empty()) {
    curl_easy_setopt(easy, CURLOPT_USERNAME, options.user_name.c_str());
    if (!without_spaces(options.password).empty())
      curl_easy_setopt(easy, CURLOPT_PASSWORD, options.password.c_str());
    // More than one scheme makes libcurl wait for the server's challenge
    // instead of sending the credentials up front.
    curl_easy_setopt(easy, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC | CURLAUTH_DIGEST));
  }

  const bool own_cookies = !trim(options.cookies).empty();
  if (!own_cookies || options.use_system_cookie_store) {
    CURLSH* store = shared_cookie_store();
    if (!store)
      return {};
    curl_easy_setopt(easy, CURLOPT_SHARE, store);
    curl_easy_setopt(easy, CURLOPT_COOKIEFILE, ""); // switches the cookie engine on
  }
  if (own_cookies)
    curl_easy_setopt(easy, CURLOPT_COOKIE, options.cookies.c_str());

  CurlHeaderList headers;
  if (!fill_headers(headers, header_text(url, options, method), method, options))
    return {};
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers.get());

  if (method == Method::post) {
    curl_easy_setopt(easy, CURLOPT_POST, 1L);
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                     static_cast<curl_off_t>(options.post_data.size()));
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, options.post_data.data());
  } else {
    curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
  }

  TransferResult result =
      run_transfer(easy, options.cancel, options.session ? options.session->multi() : nullptr);
  if (!result.complete)
    return {};
  if (options.returned_cookies)
    *options.returned_cookies = collect_set_cookies(result.header_block);
  if (options.response_headers)
    *options.response_headers = result.header_block;
  FetchAttempt attempt{true, result.status, std::move(result.body), false};
  if (status_may_ask_to_wait(result.status))
    attempt.retry_after = parse_retry_after(result.header_block, std::time(nullptr));
  return attempt;
}

Bytes web_fetch(std::string_view url, const WebFetchOptions& options) {
  return web_fetch_attempt(url, options).body;
}

} // namespace kestrani
