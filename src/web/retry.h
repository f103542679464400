#pragma once

#include "web/web_fetch.h"

#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrani {

class HostPacer;
class TransferSession;

// A failure that may well pass when asked again: no complete answer (no
// connection, a reset, a cut-off body, a stall, a time-out) or a server error
// (5xx). A client error (4xx), any other complete answer and an address that
// cannot be sent at all are final.
bool is_transient_failure(const FetchAttempt& attempt);

// The waits before the second and the third attempt of a request.
inline constexpr std::array<std::chrono::milliseconds, 2> kRetryWaits{
    std::chrono::milliseconds(500), std::chrono::milliseconds(2000)};
inline constexpr int kMaxAttempts = static_cast<int>(kRetryWaits.size()) + 1;

// How a request with retries yields to its caller's run.
struct RetryHooks {
  // The run's stop flag: it cuts a wait or a transfer short. May be null.
  const std::atomic<bool>* cancel = nullptr;
  // Waits while the run is paused; false once it was stopped. May be empty.
  std::function<bool()> pass_gate;
  // The waits before the second and the third attempt.
  std::array<std::chrono::milliseconds, 2> waits = kRetryWaits;
  // The worker's connections (may be null: every request then connects anew).
  TransferSession* session = nullptr;
  // Tells without waiting whether the run is paused (may be empty). Lets
  // download_all hold back transfers that have not started while it keeps the
  // ones in flight going.
  std::function<bool()> paused{};
  // When set, download_all through a session writes the body for the address
  // at index (among its addresses) into a file in the folder this names as it
  // arrives (the attempt's body_file; see TransferResult::body_folder), so that
  // a finished download holds no memory; an empty name keeps that body in
  // memory. Asked once per address, in the calling thread.
  std::function<std::string(size_t index)> body_folder{};
  // Spaces the requests to each host (may be null: no pacing). Each attempt
  // waits for its host's turn.
  HostPacer* pacer = nullptr;
  // A 429 or 503 answer with a Retry-After line is waited out and asked again
  // (see kLongestRetryAfter); such waits are no attempt of the ones above.
  // Off for callers that act on such answers themselves.
  bool wait_out_retry_after = true;
};

// The longest single wait a Retry-After line gets: a longer one is cut to this.
inline constexpr std::chrono::seconds kLongestRetryAfter{600};
// How many Retry-After answers one request waits out before it takes the next
// one as an ordinary answer: a server that asks for no wait at all, again and
// again, must not keep a worker asking at full speed.
inline constexpr int kMaxRetryAfterWaits = 20;

// The wait an attempt's Retry-After asks for, cut to kLongestRetryAfter;
// nullopt when it is not an answer to wait out.
std::optional<std::chrono::milliseconds> retry_after_wait(const FetchAttempt& attempt);

// Waits until the host of url may be asked again by pacer, honouring the
// stop flag and the pause gate of hooks (a pause takes a fresh turn after
// it). True at once without a pacer or with a rate of 0; false once stopped.
bool wait_for_turn(HostPacer* pacer, std::string_view url, const RetryHooks& hooks);

// Waits for duration, or less when cancel becomes true; false in that case.
bool wait_unless_cancelled(std::chrono::milliseconds duration, const std::atomic<bool>* cancel);

// Makes attempts until one is not a transient failure, at most kMaxAttempts,
// waiting hooks.waits between them and passing the pause gate before each
// retry. An answer that asks to be waited out (retry_after_wait) is, unless
// hooks.wait_out_retry_after is off, and asked again without counting as an
// attempt. Returns the last attempt; an incomplete one when a stop ended the
// retries.
FetchAttempt with_retries(const std::function<FetchAttempt()>& attempt, const RetryHooks& hooks);

// Limits of each attempt of the requests below.
inline constexpr int kRequestLimitSeconds = 60;
inline constexpr int kRequestStallSeconds = 15;

// A page or API request (web_fetch with the address alone, within the limits
// above), with retries. With same_host_only, a redirect to another host is a
// failed attempt (asked again like a cut connection) and is not followed: for
// the API request, whose address carries the key and its signature.
FetchAttempt fetch_with_retries(std::string_view url, const RetryHooks& hooks,
                                bool same_host_only = false);

// A picture download (download_attempt), with retries.
FetchAttempt download_with_retries(std::string_view url, const RetryHooks& hooks);

// Downloads every address at once through the session's multi handle, at most
// TransferSession::kMaxParallel at a time, each as download_with_retries would
// (one attempt only when with_retries is false): a transient failure is asked
// again after its wait, while the others go on. Transfers not yet started wait
// while the run is paused. The results are in the order of the addresses; when
// the run is stopped, every transfer in flight is dropped at once and the
// results are all incomplete. Without a usable session, the downloads run one
// after the other.
std::vector<FetchAttempt> download_all(const std::vector<std::string>& urls,
                                       const RetryHooks& hooks, bool with_retries = true);

} // namespace kestrani
