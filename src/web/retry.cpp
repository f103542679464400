#include "web/retry.h"

#include "web/download.h"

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

FetchAttempt with_retries(const std::function<FetchAttempt()>& attempt, const RetryHooks& hooks) {
  FetchAttempt result = attempt();
  for (const std::chrono::milliseconds wait : hooks.waits) {
    if (!is_transient_failure(result))
      break;
    if (!wait_unless_cancelled(wait, hooks.cancel))
      return {};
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
  return with_retries([&] { return web_fetch_attempt(address, options); }, hooks);
}

FetchAttempt download_with_retries(std::string_view url, const RetryHooks& hooks) {
  const std::string address(url);
  return with_retries([&] { return download_attempt(address, hooks.cancel, hooks.session); },
                      hooks);
}

} // namespace kestrani
