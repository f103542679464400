#pragma once

#include "collection/page_text.h"
#include "core/app_state.h"
#include "core/clock.h"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace kestrani {

// Logged (with the address after it) for a page that gave no answer even after
// the retries: unlike the "not recognised" lines, it says nothing about the address.
// The log line (and status bar text) for offers not added because the list
// already holds them: "  列表中已有的宝贝已跳过：N 个".
inline constexpr std::string_view kDuplicatesSkipped = "列表中已有的宝贝已跳过：";
std::string duplicates_skipped_text(size_t count);

inline constexpr std::string_view kPageNotFetched = "  页面读取失败，重试后仍无应答：";

// How many times one address may meet the verification wall before it is
// given up, and how long to wait after each time when the settings name no wait.
inline constexpr int kMaxBlocks = 3;
inline constexpr std::chrono::seconds kDefaultBlockWait{60};

// The log lines of the verification wall (each followed by the address).
std::string page_blocked_line(int times, std::chrono::milliseconds wait);
inline constexpr std::string_view kPageBlockedGivenUp =
    "  市场要求验证，已放弃该地址（已采集的宝贝保留）：";

// The process's wait after a verification page, for contexts that name none:
// the settings page changes it while crawls go on. kDefaultBlockWait at first.
void set_block_wait(std::chrono::milliseconds wait);
std::chrono::milliseconds process_block_wait();

// What came of fetching a page past the verification wall.
struct GuardedPage {
  enum class Outcome {
    Fetched,    // text holds the page
    NotFetched, // no answer even after the retries (nothing logged yet)
    Blocked,    // the wall stayed up kMaxBlocks times; the give-up is logged
    Stopped,    // the cancel flag was set while waiting
  };
  Outcome outcome = Outcome::NotFetched;
  std::string text;
};

// The hosts that address intake and the crawler compare with or build
// addresses on; the caller fills them from its endpoints.
struct CollectionHosts {
  std::string offer_detail_host = "detail.localhost:18688";
  std::string tmall_detail_host = "detail.tmall.localhost:18688";
  std::string taobao_item_host = "item.taobao.localhost:18688";
};

// What address intake and the crawler work with: the shared state (item list,
// log, collection mode), the clock of the log lines, the hosts, and where pages
// come from (fetch_page when empty). The state and the clock must outlive
// every crawl.
struct CollectionContext {
  AppState& state;
  const Clock& clock = system_clock();
  CollectionHosts hosts;
  PageSource fetch_page;
  // The wait after a verification page before the address is asked again;
  // when unset, the process's (set_block_wait, from the settings).
  std::optional<std::chrono::milliseconds> block_wait{};

  // The page's text; nullopt when it could not be fetched.
  std::optional<std::string> fetch(const std::string& address,
                                   const std::atomic<bool>* cancel = nullptr) const;
  // The page's text, asking again after a verification page (logged, waited
  // out with block_wait) up to kMaxBlocks times.
  GuardedPage fetch_guarded(const std::string& address,
                            const std::atomic<bool>* cancel = nullptr) const;
  // Appends the current time text followed by message to the operation log.
  void log(std::string_view message) const;
  // Logs that a page could not be fetched, with its address.
  void log_not_fetched(const std::string& address) const;
};

} // namespace kestrani
