/*
 * Cuts addresses and header blocks apart by text search. url_path and url_port both build on
 * url_host, so where it sees the host start and end settles what they return. The cookie part
 * stands alone and walks its block line by line.
 */
#include "web/url.h"

#include "core/text.h"

namespace kestrani {

std::string url_host(std::string_view url, bool keep_port) {
  size_t start = url.find("http://");
  start = start == std::string_view::npos ? 0 : start + 7;
  std::string_view host = url.substr(start);
  host = host.substr(0, host.find('/'));
  if (!keep_port)
    host = host.substr(0, host.find(':'));
  return to_lower_ascii(host);
}

std::string url_path(std::string_view url) {
  const std::string host = url_host(url);
  // The host comes back in lower case, hence a search that ignores case.
  size_t at = find_nocase(url, host);
  if (at == std::string_view::npos)
    return "/";
  size_t slash = url.find('/', at);
  // "http://" itself holds slashes before the host; the host was found after it.
  return slash == std::string_view::npos ? std::string("/") : std::string(url.substr(slash));
}

int url_port(std::string_view url) {
  const std::string host = url_host(url, true);
  size_t colon = host.find(':');
  if (colon == std::string::npos)
    return 80;
  std::string_view digits = std::string_view(host).substr(colon + 1);
  if (digits.empty())
    return 0;
  long value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9')
      return 0;
    value = value * 10 + (c - '0');
    // Tested after each digit, so value never passes 655359 and a long run of digits cannot
    // overflow it.
    if (value > 65535)
      return 0;
  }
  return static_cast<int>(value);
}

std::string collect_set_cookies(std::string_view header_block) {
  std::string result;
  if (!contains(header_block, "Set-Cookie:"))
    return result;
  size_t pos = 0;
  while (pos <= header_block.size()) {
    size_t end = header_block.find("\r\n", pos);
    std::string_view line = header_block.substr(
        pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
    if (contains(line, "Set-Cookie")) {
      if (!text_between(line, "=", ";").empty()) {
        const std::string pair = trim(text_between(line, "Set-Cookie:", ";"));
        if (!result.empty())
          result += "; ";
        result += pair;
      }
    }
    // An unterminated last line must end the loop here: npos + 2 would wrap round to 1 and scan
    // the block again.
    if (end == std::string_view::npos)
      break;
    pos = end + 2;
  }
  return result;
}

} // namespace kestrani
