#pragma once

#include <atomic>
#include <string>

namespace kestrani {

// How a category address names its listing.
enum class ListKind : int {
  None = 0,         // shop crawls
  ShopCategory = 1, // "scid=" value
  Category = 2,     // "catId=" value or the "category-" part
  WholeAddress = 3, // the whole listing address
};

// The state of one category or shop crawl, set up by address intake and
// worked off by its five crawler workers. The settings are fixed before the
// workers start; only the counters and the stop flag change afterwards.
struct CrawlJob {
  std::string mode; // "店铺" or "列表"
  std::string host;
  ListKind list_kind = ListKind::None;
  std::string list_key;
  long long page_total = 0;

  std::atomic<long long> pages_claimed{0};
  std::atomic<long long> pages_finished{0};
  std::atomic<long long> offers_found{0}; // rows the crawl appended
  std::atomic<bool> cancel{false};        // set when the program ends
  std::atomic<int> workers_left{0};       // workers not yet ended

  // Claims the next page in one atomic step: its number (from 1), or 0 when
  // every page has been handed out.
  long long claim_page();
  // Counts a page as finished; true for exactly the call that finishes the last page.
  bool finish_page();
  bool ended() const { return workers_left.load() == 0; }
};

// The address of listing page p of the crawl.
std::string crawl_page_address(const CrawlJob& job, long long page);

} // namespace kestrani
