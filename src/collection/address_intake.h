#pragma once

#include "collection/address_box.h"
#include "collection/crawl_job.h"
#include "collection/crawler.h"

#include <memory>
#include <string>
#include <string_view>

namespace kestrani {

// Log messages of address intake (each follows the time text).
inline constexpr std::string_view kOfferNotRecognised = "  地址输入不正确，未识别到宝贝！\r\n";
inline constexpr std::string_view kShopNotRecognised = "  店铺地址输入不正确，未识别到宝贝！\r\n";
inline constexpr std::string_view kCategoryNotRecognised =
    "  分类地址输入不正确，未识别到宝贝！\r\n";
inline constexpr std::string_view kCategoryPageEmpty = "  店铺地址输入不正确，未识别到宝贝！1\r\n";
inline constexpr std::string_view kNoPages = "  该分类未识别到宝贝！\r\n";

// How a category address names its listing: the last matching test wins.
struct ListClassification {
  ListKind kind = ListKind::None;
  std::string key; // empty when the address names no listing
};
ListClassification classify_list_address(std::string_view address);

// A crawl reads at most this many listing pages, whatever a page claims.
inline constexpr long long kMaxCrawlPages = 1000;
// The most pages a crawl may read for a listing that shows item_count offers
// (its text as found): one offer a page at least, and never above
// kMaxCrawlPages. A listing without a count gets kMaxCrawlPages.
long long crawl_page_limit(std::string_view item_count);
// The log line of a crawl whose page count was cut down to limit.
std::string crawl_pages_capped_message(long long pages, long long limit);

enum class IntakeOutcome {
  Ignored,      // blank box, or no collection mode yet
  RowAdded,     // a single offer became a row
  Rejected,     // a log line says why
  CrawlStarted, // a crawl runs in the background
};

struct IntakeResult {
  IntakeOutcome outcome = IntakeOutcome::Ignored;
  std::shared_ptr<CrawlJob> crawl; // the started crawl, for CrawlStarted
  // For Rejected: why, as the log line says it ("地址输入不正确，未识别到宝贝！");
  // empty when collection ended under the intake.
  std::string reason{};
};

// The handler of 添加到列表: takes the box text by the collection mode as a
// single offer, a category listing or a whole shop. Single offers are added
// at once; categories and shops start a crawl on crawls and return without
// waiting for it. Waits for the first page, so callers run it off their own
// thread; crawls.stop_all() aborts that fetch (the intake then logs nothing
// more and starts no crawl).
IntakeResult add_to_list(std::string_view box_text, std::string_view mode, CrawlJobs& crawls);
// The same, reading the box text and the collection mode from the window model.
IntakeResult add_to_list(const AddressBox& box, CrawlJobs& crawls);

} // namespace kestrani
