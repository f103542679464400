#pragma once

#include <chrono>
#include <ctime>
#include <optional>
#include <string_view>

namespace kestrani {

// The wait a Retry-After line of a response header block asks for: delta
// seconds ("120") or an HTTP date ("Wed, 21 Oct 2026 07:28:00 GMT", also the
// two older date forms), counted from now (seconds since the epoch). A date in
// the past asks for no wait. nullopt when there is no such line or its value
// is neither.
std::optional<std::chrono::seconds> parse_retry_after(std::string_view header_block,
                                                      std::time_t now);

// Whether an answer with this status and a Retry-After line is waited out and
// asked again ("Too Many Requests", "Service Unavailable").
inline bool status_may_ask_to_wait(long status) {
  return status == 429 || status == 503;
}

} // namespace kestrani
