/*
 * Repeats a request until its answer is final, its retries are used up or the run is stopped.
 * with_retries holds the loop and knows nothing of the request; the two functions at the end pass
 * it a lambda that takes the host's turn and then sends. Since the turn is taken inside the
 * lambda, each retry is paced like a first attempt. Waits look at the stop flag in short slices,
 * and a stop during one comes back as an empty, incomplete attempt.
 */
#include "web/retry.h"

#include "web/download.h"
#include "web/host_pacer.h"
#include "web/retry_after.h"
#include "web/url.h"

#include <algorithm>
#include <string>
#include <thread>

namespace kestrani {
namespace {

constexpr std::chrono::milliseconds kCancelPoll{50};

bool cancelled(const std::atomic<bool>* cancel) {
  return cancel && cancel->load();
}

} // namespace

bool is_transient_failure(const FetchAttempt& attempt) {
  // Tested before complete, so that a refused attempt is final whatever its other fields hold.
  if (attempt.refused)
    return false;
  return !attempt.complete || attempt.status >= 500;
}

bool wait_unless_cancelled(std::chrono::milliseconds duration, const std::atomic<bool>* cancel) {
  const auto deadline = std::chrono::steady_clock::now() + duration;
  while (!cancelled(cancel)) {
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline)
      return true;
    // The stop flag has no wake-up of its own; looking at it this often keeps a
    // stop as quick as one of a transfer in flight.
    std::this_thread::sleep_for(
        std::min<std::chrono::steady_clock::duration>(kCancelPoll, deadline - now));
  }
  return false;
}

std::optional<std::chrono::milliseconds> retry_after_wait(const FetchAttempt& attempt) {
  if (!attempt.complete || !status_may_ask_to_wait(attempt.status) || !attempt.retry_after)
    return std::nullopt;
  // A Retry-After of 3600 s gives 600 s here, one of 5 s gives 5000 ms.
  return std::chrono::milliseconds(std::min(*attempt.retry_after, kLongestRetryAfter));
}

bool wait_for_turn(HostPacer* pacer, std::string_view url, const RetryHooks& hooks) {
  // Without pacing the pause gate is not passed here; only the stop flag counts.
  if (!pacer || pacer->rate() <= 0)
    return !cancelled(hooks.cancel);
  const std::string host = url_host(url, /*keep_port=*/true);
  constexpr auto kHeldAtGate = std::chrono::milliseconds(100);
  while (true) {
    const auto now = std::chrono::steady_clock::now();
    // Each round reserves afresh, and the turn from before a pause stays used up. The wait below
    // is rounded up so that the request never starts ahead of its turn.
    const auto turn = pacer->reserve(host, now);
    if (turn > now && !wait_unless_cancelled(
                          std::chrono::ceil<std::chrono::milliseconds>(turn - now), hooks.cancel))
      return false;
    if (!hooks.pass_gate)
      return !cancelled(hooks.cancel);
    const auto before_gate = std::chrono::steady_clock::now();
    if (!hooks.pass_gate())
      return false;
    // Held by a pause: the turn is long past, and so are the other workers'.
    // Going now would send them all at once.
    if (std::chrono::steady_clock::now() - before_gate < kHeldAtGate)
      return true;
  }
}

FetchAttempt with_retries(const std::function<FetchAttempt()>& attempt, const RetryHooks& hooks) {
  FetchAttempt result = attempt();
  size_t faults = 0;
  int waited_out = 0;
  while (true) {
    // Two separate budgets: this branch leaves faults alone. After 20 such waits a further 503
    // falls to the branch below and counts as a fault, while a 429 is returned as it is.
    if (const auto wait = retry_after_wait(result);
        wait && hooks.wait_out_retry_after && waited_out < kMaxRetryAfterWaits) {
      ++waited_out;
      if (!wait_unless_cancelled(*wait, hooks.cancel))
        return {};
    } else {
      // The comparison with size also keeps the index below in range. With waits of 500 and 2000
      // ms, faults goes 0, 1, 2, so a request that keeps failing is sent three times.
      if (!is_transient_failure(result) || faults == hooks.waits.size())
        break;
      if (!wait_unless_cancelled(hooks.waits[faults++], hooks.cancel))
        return {};
    }
    if (hooks.pass_gate && !hooks.pass_gate())
      return {};
    result = attempt();
  }
  return result;
}

FetchAttempt fetch_with_retries(std::string_view url, const RetryHooks& hooks,
                                bool same_host_only) {
  WebFetchOptions options;
  options.same_host_only = same_host_only;
  options.timeout_seconds = kRequestLimitSeconds;
  options.stall_seconds = kRequestStallSeconds;
  options.cancel = hooks.cancel;
  options.session = hooks.session;
  const std::string address(url);
  return with_retries(
      [&] {
        // A stop here yields an incomplete attempt, which looks transient to with_retries; its
        // next wait then sees the stop flag and ends the loop.
        if (!wait_for_turn(hooks.pacer, address, hooks))
          return FetchAttempt{};
        return web_fetch_attempt(address, options);
      },
      hooks);
}

FetchAttempt download_with_retries(std::string_view url, const RetryHooks& hooks) {
  const std::string address(url);
  return with_retries(
      [&] {
        if (!wait_for_turn(hooks.pacer, address, hooks))
          return FetchAttempt{};
        return download_attempt(address, hooks.cancel, hooks.session);
      },
      hooks);
}

} // namespace kestrani
