#pragma once

#include "core/bytes.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace kestrani {

class PendingFile;
class TransferSession;

// The arguments of one page request. Every caller in the system passes only the
// address; the defaults below give a GET with fixed browser-like headers and a
// 90-second limit. Designated initialisers name the rest:
//   web_fetch(url, {.method = "POST", .post_data = body});
struct WebFetchOptions {
  // "GET" or "POST", any letter case; empty means GET. Any other method ends the
  // call with empty bytes before anything is sent.
  std::string method{};
  // Body of a POST. When it is not empty, a default Content-Type line (unless
  // extra_headers has one) and a Content-Length line are sent with it.
  std::string post_data{};
  // Sent as a "Cookie: " header when not blank after trimming. A non-blank value
  // also turns the shared cookie store off for this call, unless
  // use_system_cookie_store is set.
  std::string cookies{};
  // When not null and the request completed: the response's cookies as
  // "name=value" pairs joined by "; " (collect_set_cookies).
  std::string* returned_cookies = nullptr;
  // HTTP proxy ("host:port"); used when not empty after removing all spaces.
  std::string proxy{};
  // Limit for the whole request in seconds; 0 (or less) means 90.
  int timeout_seconds = 0;
  // When positive: the request fails once no byte has arrived for this many
  // seconds (a stalled answer), well before the whole limit runs out.
  int stall_seconds = 0;
  // Kept for the callers' sake; the engine has no window messages to process.
  bool pump_messages = false;
  // Further request header lines, each ending with "\r\n". The default Accept,
  // Referer and Accept-Language lines are added after them only when missing.
  std::string extra_headers{};
  // Credentials for the server; used when not empty after removing all spaces,
  // and sent only when the server asks for them.
  std::string user_name{};
  std::string password{};
  // When not null and the request completed: the raw header block of the final
  // response (status line and header lines, each ending with "\r\n").
  std::string* response_headers = nullptr;
  // Keep the shared cookie store on even when cookies is given: its cookies are
  // sent along and the response's cookies are stored in it.
  bool use_system_cookie_store = false;
  // Abort hook: when it becomes true, a transfer in flight ends within about
  // 100 ms with empty bytes; when it is true already, nothing is sent.
  const std::atomic<bool>* cancel = nullptr;
  // When not null: the request goes through this session, reusing a connection
  // it kept open and keeping its own open for the next request.
  TransferSession* session = nullptr;
  // Redirects to another host (scheme, name or port) are not followed: such an
  // answer counts as a failed request. For requests whose address or headers
  // carry a secret.
  bool same_host_only = false;
};

// What one request brought back, for callers that tell a failure that may pass
// (no answer, a cut connection, a server error) from an answer.
struct FetchAttempt {
  bool complete = false; // the whole answer arrived
  long status = 0;       // HTTP status of the final response; 0 when none arrived
  Bytes body;            // empty unless complete
  // The address or the arguments could not be sent at all (no http address, a
  // line break, an unknown method): asking again cannot help.
  bool refused = false;
  // For a 429 or 503 answer: the wait its Retry-After line asks for.
  std::optional<std::chrono::seconds> retry_after{};
  // A complete answer's body written to a file as it arrived, in place of
  // body (see RetryHooks::body_folder); null otherwise. Dropped unnamed, the
  // file leaves nothing behind.
  std::shared_ptr<PendingFile> body_file{};
};

// The size of an attempt's body, in memory or in its file.
unsigned long long body_size(const FetchAttempt& attempt);

// The attempt for an address or arguments that cannot be sent.
inline FetchAttempt refused_attempt() {
  FetchAttempt attempt;
  attempt.refused = true;
  return attempt;
}

// web_fetch with the outcome spelled out: the body of any complete answer, its
// status, and complete = false for every failure, time-out or abort.
FetchAttempt web_fetch_attempt(std::string_view url, const WebFetchOptions& options = {});

// Performs one HTTP/1.1 request with the browser-like headers of the page
// request engine and returns the response body. Any failure, time-out or abort
// gives empty bytes; HTTP error statuses are not examined (an error page's body
// is returned like any other). Redirects are followed (http only, at most ten);
// a hop to another host carries none of the caller's header lines, cookies or
// credentials and no Referer. May be
// called from any thread; nothing is logged or shown.
Bytes web_fetch(std::string_view url, const WebFetchOptions& options = {});

// Empties the process-wide cookie store that calls without cookies share.
void clear_shared_cookies();

// Starts libcurl's global state once. Every request function calls it itself,
// so calling it is optional; a program may call it at start to do that work
// before its threads begin. Safe from any thread.
void web_global_init();

} // namespace kestrani
