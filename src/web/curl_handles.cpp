/*
 * Makes libcurl handles with common settings and holds one cookie store for the whole process,
 * along with small helpers for headers, time limits and URL text. make_request_easy() builds on
 * make_curl_easy(), which runs the global setup first. Neither attaches the cookie store: a handle
 * uses it once CURLOPT_SHARE is set, as clear_shared_cookies() does. Handles and the store can
 * come back null, so callers must check.
 */
#include "web/curl_handles.h"

#include "web/web_fetch.h"

#include <array>
#include <mutex>

namespace kestrani {
namespace {

// One mutex per kind of shared data, as libcurl's share interface expects.
class CookieShare {
public:
  CookieShare() : share_(curl_share_init()) {
    if (!share_)
      return;
    curl_share_setopt(share_, CURLSHOPT_LOCKFUNC, &CookieShare::lock);
    curl_share_setopt(share_, CURLSHOPT_UNLOCKFUNC, &CookieShare::unlock);
    // libcurl keeps this pointer for the lock callbacks, so the object must stay at its address;
    // the deleted copy operations see to that.
    curl_share_setopt(share_, CURLSHOPT_USERDATA, this);
    curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
  }
  ~CookieShare() {
    if (share_)
      curl_share_cleanup(share_);
  }
  CookieShare(const CookieShare&) = delete;
  CookieShare& operator=(const CookieShare&) = delete;

  CURLSH* get() const { return share_; }

private:
  static std::mutex& mutex_for(void* user, curl_lock_data data) {
    auto* self = static_cast<CookieShare*>(user);
    // A kind beyond the array falls back to the first mutex instead of indexing past the end.
    const size_t index = static_cast<size_t>(data) < self->locks_.size()
                             ? static_cast<size_t>(data)
                             : static_cast<size_t>(CURL_LOCK_DATA_NONE);
    return self->locks_[index];
  }
  // The access kind is ignored: readers lock as exclusively as writers.
  static void lock(CURL*, curl_lock_data data, curl_lock_access, void* user) {
    mutex_for(user, data).lock();
  }
  static void unlock(CURL*, curl_lock_data data, void* user) { mutex_for(user, data).unlock(); }

  CURLSH* share_;
  std::array<std::mutex, CURL_LOCK_DATA_LAST> locks_;
};

} // namespace

void web_global_init() {
  // curl_global_init is not thread-safe; every path into libcurl passes here.
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

CurlEasy make_curl_easy() {
  web_global_init();
  CurlEasy easy(curl_easy_init());
  if (!easy)
    return easy;
  // Keeps libcurl from using signals for timeouts, which do not work well with several threads.
  curl_easy_setopt(easy.get(), CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy.get(), CURLOPT_NOPROGRESS, 1L);
  // An empty proxy turns off http_proxy and friends from the environment: a
  // request goes through a proxy only when its caller names one.
  curl_easy_setopt(easy.get(), CURLOPT_PROXY, "");
  return easy;
}

CurlHeaderList::~CurlHeaderList() {
  curl_slist_free_all(list_);
}

bool CurlHeaderList::append(const std::string& line) {
  // On failure libcurl returns null and leaves the old list intact, so list_ is replaced only
  // after the check and is still freed by the destructor.
  curl_slist* grown = curl_slist_append(list_, line.c_str());
  if (!grown)
    return false;
  list_ = grown;
  return true;
}

CURLSH* shared_cookie_store() {
  web_global_init();
  static CookieShare share;
  return share.get();
}

void clear_shared_cookies() {
  CURLSH* share = shared_cookie_store();
  CurlEasy easy = make_curl_easy();
  if (!share || !easy)
    return;
  curl_easy_setopt(easy.get(), CURLOPT_SHARE, share);
  // "ALL" erases the cookies the handle sees, so the share must be attached first; without it only
  // this temporary handle's own would go.
  curl_easy_setopt(easy.get(), CURLOPT_COOKIELIST, "ALL");
}

CurlEasy make_request_easy(const std::string& url, const char* protocols, long http_version) {
  constexpr long kMaxRedirects = 10;
  CurlEasy easy = make_curl_easy();
  if (!easy)
    return easy;
  curl_easy_setopt(easy.get(), CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy.get(), CURLOPT_PROTOCOLS_STR, protocols);
  // Redirects are held to the same protocols as the first address, so a redirect cannot switch to
  // one the caller did not list.
  curl_easy_setopt(easy.get(), CURLOPT_REDIR_PROTOCOLS_STR, protocols);
  curl_easy_setopt(easy.get(), CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(easy.get(), CURLOPT_MAXREDIRS, kMaxRedirects);
  curl_easy_setopt(easy.get(), CURLOPT_HTTP_VERSION, http_version);
  return easy;
}

// Zero or a negative number selects the default, and the cap applies to both: asked 0 with default
// 30 gives 30, asked 100000 gives 86400.
int time_limit_seconds(int asked, int default_seconds) {
  constexpr int kMaxSeconds = 24 * 3600;
  const int seconds = asked > 0 ? asked : default_seconds;
  return seconds > kMaxSeconds ? kMaxSeconds : seconds;
}

bool has_line_break(std::string_view text) {
  // The explicit length 3 keeps the NUL in the search set; a plain literal would end before it.
  return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// Only blanks change, so existing escapes are not encoded twice: "a b%20c" becomes "a%20b%20c".
std::string encode_blanks(std::string_view url) {
  std::string out;
  out.reserve(url.size());
  for (char c : url) {
    if (c == ' ')
      out += "%20";
    else
      out += c;
  }
  return out;
}

} // namespace kestrani
