/*
 * Gives intake and crawls one way to fetch pages and write log lines. fetch_guarded repeats fetch
 * while a verification page comes back, waiting between attempts, and reports how it ended. The
 * wait comes from the context or, if unset, from a process-wide atomic that can change while
 * crawls run.
 */
#include "collection/collection_context.h"

#include "core/time_text.h"
#include "web/retry.h"

#include <algorithm>
#include <atomic>

namespace kestrani {

std::string duplicates_skipped_text(size_t count) {
  return "  " + std::string(kDuplicatesSkipped) + std::to_string(count) + " 个\r\n";
}

std::optional<std::string> CollectionContext::fetch(const std::string& address,
                                                    const std::atomic<bool>* cancel) const {
  // The member hides the free function of the same name, hence the qualified call below.
  if (fetch_page)
    return fetch_page(address, cancel);
  return kestrani::fetch_page(address, cancel);
}

namespace {
std::atomic<long long> block_wait_ms{
    std::chrono::duration_cast<std::chrono::milliseconds>(kDefaultBlockWait).count()};
} // namespace

void set_block_wait(std::chrono::milliseconds wait) {
  block_wait_ms.store(std::max<long long>(0, wait.count()));
}

std::chrono::milliseconds process_block_wait() {
  return std::chrono::milliseconds(block_wait_ms.load());
}

std::string page_blocked_line(int times, std::chrono::milliseconds wait) {
  // Rounds up, so a wait of 1500 ms is shown as 2 seconds and a short one never as 0.
  const long long seconds = (wait.count() + 999) / 1000;
  return "  市场要求验证（第" + std::to_string(times) + "次），" + std::to_string(seconds) +
         " 秒后重试：";
}

GuardedPage CollectionContext::fetch_guarded(const std::string& address,
                                             const std::atomic<bool>* cancel) const {
  // With kMaxBlocks at 3, an address is fetched up to three times with two waits between; the
  // third block gives up without waiting.
  for (int times = 1;; ++times) {
    std::optional<std::string> text = fetch(address, cancel);
    // Checked first, so an aborted fetch counts as Stopped and not as a page that failed to
    // answer.
    if (cancel && cancel->load())
      return {GuardedPage::Outcome::Stopped, {}};
    if (!text)
      return {GuardedPage::Outcome::NotFetched, {}};
    if (!is_verification_page(*text))
      return {GuardedPage::Outcome::Fetched, std::move(*text)};
    if (times == kMaxBlocks) {
      log(std::string(kPageBlockedGivenUp) + address + "\r\n");
      return {GuardedPage::Outcome::Blocked, {}};
    }
    // Read anew each round, so a changed setting applies from the next wait on.
    const std::chrono::milliseconds wait = block_wait.value_or(process_block_wait());
    log(page_blocked_line(times, wait) + address + "\r\n");
    if (!wait_unless_cancelled(wait, cancel))
      return {GuardedPage::Outcome::Stopped, {}};
  }
}

void CollectionContext::log_not_fetched(const std::string& address) const {
  log(std::string(kPageNotFetched) + address + "\r\n");
}

void CollectionContext::log(std::string_view message) const {
  std::string line = time_text(clock);
  line.append(message);
  state.append_log(line);
}

} // namespace kestrani
