#pragma once

#include <curl/curl.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kestrani {

// Owners of libcurl handles, so that every exit path releases them.

struct CurlEasyDeleter {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
using CurlEasy = std::unique_ptr<CURL, CurlEasyDeleter>;

// A fresh easy handle with the settings every request here shares (no signals,
// no proxy from the environment, no progress meter); null when libcurl fails.
CurlEasy make_curl_easy();

// The Accept value both page engines send, the one of the browser they stand in for.
inline constexpr std::string_view kBrowserAccept =
    "image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, application/x-shockwave-flash, "
    "application/vnd.ms-excel, application/vnd.ms-powerpoint, application/msword, */*";

// A caller's time limit in seconds: default_seconds when it is not positive,
// and never more than a day.
int time_limit_seconds(int asked, int default_seconds);

// make_curl_easy for one address, following up to ten redirects; both the
// address and every redirect may use only the listed protocols ("http" or
// "http,https"). http_version is a CURL_HTTP_VERSION_* value.
CurlEasy make_request_easy(const std::string& url, const char* protocols, long http_version);

// A header list for CURLOPT_HTTPHEADER. Lines are kept in the order added.
class CurlHeaderList {
public:
  CurlHeaderList() = default;
  ~CurlHeaderList();
  CurlHeaderList(const CurlHeaderList&) = delete;
  CurlHeaderList& operator=(const CurlHeaderList&) = delete;

  // False when libcurl could not take the line (out of memory).
  bool append(const std::string& line);
  curl_slist* get() const { return list_; }

private:
  curl_slist* list_ = nullptr;
};

// The process-wide cookie store that calls without their own cookies share; it
// plays the part of the platform's cookie store. Safe from any thread.
CURLSH* shared_cookie_store();

// True when the text holds a CR, LF or NUL, which would break a request line or
// header apart.
bool has_line_break(std::string_view text);

// The address with every blank written as "%20": libcurl refuses blanks in
// addresses, where browsers send them encoded.
std::string encode_blanks(std::string_view url);

} // namespace kestrani
