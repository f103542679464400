/*
 * Runs crawls on pages served from memory and checks the rows, log lines and job counters they
 * leave. Most tests fill a fake page source, put it into a CollectionContext and start a hand-made
 * CrawlJob, so address intake takes no part. The workers of a crawl claim pages and write to one
 * shared AppState in varying order, so checks sort, count or mask the worker number. The page
 * source and the state must outlive the CrawlJobs object, whose destructor stops and joins the
 * workers. Page claiming, page addresses and the recognition of verification pages are also tested
 * without a crawl.
 */
#include "collection/crawler.h"
#include "collection/list_operations.h"
#include "collection_fakes.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <mutex>
#include <set>
#include <thread>

namespace kestrani {
namespace {

using test::FakePages;
using test::FixedClock;
using test::log_messages;

// The listing pages hold links without a host, such as /item.htm?id=s1-1, and the expected row
// addresses put this host in front.
constexpr const char* kItemHost = "item.taobao.localhost:18688";

// Builds the job that intake would otherwise make. The page total is simply stated, so no request
// is spent on finding it and request counts equal page counts.
std::shared_ptr<CrawlJob> shop_job(const std::string& host, long long pages) {
  auto job = std::make_shared<CrawlJob>();
  job->mode = "店铺";
  job->host = host;
  job->page_total = pages;
  return job;
}

// Must match what crawl_page_address builds for shop mode, character for character. FakePages
// looks up the whole address, and one that differs gives the empty page.
std::string shop_page_address(const std::string& host, long long page) {
  return "http://" + host + "/page/offerlist.htm?&pageNum=" + std::to_string(page);
}

// A 旺铺 page with `count` offers whose ids are "<page>-<i>" and titles "t<page>-<i>".
// A shop listing page of count offers; the ids carry the shop's prefix, so
// that two shops never share an offer.
std::string wangpu_page(long long page, int count, const std::string& shop = "") {
  std::string html;
  for (int i = 1; i <= count; ++i) {
    // Page 1 with prefix "a" gives the ids a1-1, a1-2 and so on, and the title and price follow
    // from the id and index. Any row can thus be checked from its id alone.
    const std::string id = shop + std::to_string(page) + "-" + std::to_string(i);
    html += "<a class=\"item-name\" href=\"/item.htm?id=" + id + "\" target=\"_blank\">t" + id +
            "</a><span class=\"c-price\">" + std::to_string(i) + ".00</span>\n";
  }
  return html;
}

// Counts lines that hold the text, not occurrences, after the time stamps are removed.
size_t count_lines_containing(const std::string& log, const std::string& text) {
  size_t n = 0;
  for (const std::string& line : log_messages(log))
    n += line.find(text) != std::string::npos;
  return n;
}

// State, clock and page table for one test. The context refers to the first two, and its page
// source points into the table, so it is declared last. Tests create CrawlJobs as a local, which
// ends before these members do.
class CrawlerTest : public testing::Test {
protected:
  AppState state;
  FixedClock clock;
  FakePages pages;
  CollectionContext context{.state = state,
                            .clock = clock,
                            .hosts = {.taobao_item_host = kItemHost},
                            .fetch_page = pages.source()};

  // The first letter of the host becomes the id prefix, so page 4 of "s.localhost:1" holds s4-1,
  // s4-2 and so on. Hosts with the same first letter would share ids, and the later offers would
  // be skipped as duplicates.
  void serve_shop(const std::string& host, long long total, int per_page) {
    for (long long p = 1; p <= total; ++p)
      pages.set(shop_page_address(host, p), wangpu_page(p, per_page, host.substr(0, 1)));
  }
};

TEST(CrawlPageAddressTest, FollowsModeAndListKind) {
  struct Case {
    std::string mode;
    ListKind kind;
    std::string key;
    std::string address;
  } cases[] = {
      {"店铺", ListKind::None, "", "http://h:1/page/offerlist.htm?&pageNum=12"},
      {"列表", ListKind::ShopCategory, "55",
       "http://h:1/search.htm?&search=y&scid=55&viewType=grid&orderType=_hotsell&pageNum=12"},
      {"列表", ListKind::Category, "66",
       "http://h:1/search.htm?&search=y&catId=66&viewType=grid&orderType=_hotsell&pageNum=12"},
      {"列表", ListKind::WholeAddress, "http://x/offerlist_1.htm?a=b",
       "http://x/offerlist_1.htm?a=b&pageNum=12"},
  };
  for (const Case& c : cases) {
    // Each case sets the same host and page number, so the differences come from mode and list
    // kind. For a whole address the key replaces the host too, and "h:1" does not appear in the
    // result.
    CrawlJob job;
    job.mode = c.mode;
    job.host = "h:1";
    job.list_kind = c.kind;
    job.list_key = c.key;
    EXPECT_EQ(crawl_page_address(job, 12), c.address);
  }
}

TEST_F(CrawlerTest, TenPagesAreEachReadOnceWithOneCompletionLineAtTheEnd) {
  serve_shop("s.localhost:1", 10, 3);
  {
    // The block ends the CrawlJobs object before the checks, so no worker is left that could still
    // write rows or lines.
    CrawlJobs crawls(context);
    crawls.start(shop_job("s.localhost:1", 10));
    crawls.wait_all();
    EXPECT_EQ(crawls.running_crawls(), 0);
  }
  std::vector<std::string> requests = pages.requests();
  // The order of requests depends on the workers, so both lists are sorted. They are sorted as
  // text, which puts pageNum=10 before pageNum=2, but in the same way on both sides.
  std::sort(requests.begin(), requests.end());
  std::vector<std::string> expected;
  for (int p = 1; p <= 10; ++p)
    expected.push_back(shop_page_address("s.localhost:1", p));
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(requests, expected);

  const std::vector<std::string> lines = log_messages(state.log_text());
  // 10 reading lines, 10 success lines and 1 completion line.
  ASSERT_EQ(lines.size(), 21u);
  EXPECT_EQ(lines.back(), "  宝贝下载完成 【共提取了：  30  个宝贝】\r\n");
  EXPECT_EQ(count_lines_containing(state.log_text(), "宝贝下载完成"), 1u);
  EXPECT_EQ(count_lines_containing(state.log_text(), "正在读取宝贝列表 第："), 10u);
  EXPECT_EQ(count_lines_containing(state.log_text(), " /10 页\r\n"), 10u);

  // Every offer once, with its price and address; within a page in page order.
  const std::vector<ItemRow> rows = state.rows();
  ASSERT_EQ(rows.size(), 30u);
  std::map<std::string, int> last_index_on_page;
  std::set<std::string> ids;
  for (const ItemRow& row : rows) {
    ids.insert(row.offer_id);
    EXPECT_EQ(row.title, "t" + row.offer_id);
    EXPECT_EQ(row.address, std::string("http://") + kItemHost + "/item.htm?id=" + row.offer_id);
    // For s4-2 the page key is "s4" and the index is 2. The prefix stays in the key, which does no
    // harm as long as it is the same on every row.
    const std::string page = row.offer_id.substr(0, row.offer_id.find('-'));
    const int index = std::stoi(row.offer_id.substr(row.offer_id.find('-') + 1));
    EXPECT_EQ(row.price, std::to_string(index) + ".00");
    // A page not seen yet starts at 0 and the indexes start at 1, so the first row passes; after
    // that the index has to grow within the page.
    EXPECT_GT(index, last_index_on_page[page]) << row.offer_id;
    last_index_on_page[page] = index;
  }
  EXPECT_EQ(ids.size(), 30u);
}

TEST_F(CrawlerTest, APageNotFetchedIsNamedAndTheOtherPagesAreStillRead) {
  serve_shop("s.localhost:1", 6, 3);
  const std::string lost = shop_page_address("s.localhost:1", 4);
  // Makes the source answer with no page at all, which the crawler treats differently from an
  // empty page.
  pages.fail(lost);
  {
    CrawlJobs crawls(context);
    crawls.start(shop_job("s.localhost:1", 6));
    crawls.wait_all();
  }
  // The crawler asks the source once for each page, the lost one included; it does not ask again
  // when there is no answer.
  EXPECT_EQ(pages.requests().size(), 6u);
  // 5 pages of 3 offers each; only the offers of page 4 are missing.
  EXPECT_EQ(state.row_count(), 15u);
  const std::vector<std::string> lines = test::any_worker(log_messages(state.log_text()));
  // Not fetched is not "read": the page gets its own line, with its address.
  EXPECT_EQ(std::count(lines.begin(), lines.end(),
                       "  线程：N  第：  4 /6 页  页面读取失败，重试后仍无应答：" + lost + "\r\n"),
            1);
  EXPECT_EQ(count_lines_containing(state.log_text(), "正在读取宝贝列表 第："), 5u);
  EXPECT_EQ(count_lines_containing(state.log_text(), "读取成功"), 5u);
  EXPECT_EQ(count_lines_containing(state.log_text(), "宝贝下载完成"), 1u);
  // A lost page still counts as finished, otherwise the crawl would never reach its last page and
  // write this line.
  EXPECT_EQ(lines.back(), "  宝贝下载完成 【共提取了：  15  个宝贝】\r\n");
  for (const ItemRow& row : state.rows())
    EXPECT_NE(row.offer_id.substr(0, 2), "4-") << row.offer_id;
}

TEST_F(CrawlerTest, OnePageLeavesFourWorkersSilent) {
  serve_shop("s.localhost:1", 1, 2);
  CrawlJobs crawls(context);
  crawls.start(shop_job("s.localhost:1", 1));
  crawls.wait_all();
  const std::vector<std::string> lines = test::any_worker(log_messages(state.log_text()));
  // Exactly three lines: the workers that find no page to claim write nothing, and the completion
  // line comes once.
  EXPECT_EQ(lines, (std::vector<std::string>{"  线程：N  正在读取宝贝列表 第：  1 /1 页\r\n",
                                             "  线程：N  读取成功，成功提取了：  2  个宝贝\r\n",
                                             "  宝贝下载完成 【共提取了：  2  个宝贝】\r\n"}));
  EXPECT_EQ(pages.requests().size(), 1u);
}

TEST_F(CrawlerTest, PageWithoutKnownLayoutStillLogsBothLinesAndRowsCountTheWholeList) {
  // This row explains the count of 1 in the expected log: the page itself yields no offer, and the
  // lines report the length of the whole list. An address without a page in the table is answered
  // with an empty text, which counts as read.
  state.append_row("old", "", "", "1");
  CrawlJobs crawls(context);
  crawls.start(shop_job("s.localhost:1", 1)); // nothing served: the fetch fails
  crawls.wait_all();
  const std::vector<std::string> lines = test::any_worker(log_messages(state.log_text()));
  EXPECT_EQ(lines, (std::vector<std::string>{"  线程：N  正在读取宝贝列表 第：  1 /1 页\r\n",
                                             "  线程：N  读取成功，成功提取了：  1  个宝贝\r\n",
                                             "  宝贝下载完成 【共提取了：  1  个宝贝】\r\n"}));
}

TEST_F(CrawlerTest, TwoCrawlsAtOnceEachFinishWithTheirOwnJob) {
  serve_shop("a.localhost:1", 6, 2);
  serve_shop("b.localhost:1", 4, 5);
  CrawlJobs crawls(context);
  auto first = crawls.start(shop_job("a.localhost:1", 6));
  auto second = crawls.start(shop_job("b.localhost:1", 4));
  ASSERT_TRUE(crawls.wait_all_for(std::chrono::seconds(30)));
  // The claimed count stops at the page total, although a worker asks for another page until it
  // gets 0.
  EXPECT_EQ(first->pages_claimed.load(), 6);
  EXPECT_EQ(first->pages_finished.load(), 6);
  EXPECT_EQ(second->pages_finished.load(), 4);
  EXPECT_TRUE(first->ended());
  EXPECT_TRUE(second->ended());
  // 12 rows from the first shop and 20 from the second. The hosts begin with different letters, so
  // no id is shared and nothing is skipped.
  EXPECT_EQ(state.row_count(), 6u * 2 + 4u * 5);
  EXPECT_EQ(count_lines_containing(state.log_text(), "宝贝下载完成"), 2u);
  // The total at the end of the reading line tells the two crawls apart, so this shows that each
  // line was written with the numbers of its own job.
  EXPECT_EQ(count_lines_containing(state.log_text(), " /6 页\r\n"), 6u);
  EXPECT_EQ(count_lines_containing(state.log_text(), " /4 页\r\n"), 4u);
}

TEST_F(CrawlerTest, OffersAlreadyListedAreSkippedWithOneLinePerPage) {
  serve_shop("a.localhost:1", 2, 3);
  state.append_row("listed before", "", "", "a1-2"); // found again on page 1
  CrawlJobs crawls(context);
  crawls.start(shop_job("a.localhost:1", 2));
  crawls.start(shop_job("a.localhost:1", 2)); // the same shop again at once
  ASSERT_TRUE(crawls.wait_all_for(std::chrono::seconds(30)));
  // The earlier row stays and keeps a1-2 out, so 5 of the 6 offers are added and the list ends at
  // 6.
  EXPECT_EQ(state.row_count(), 1u + 6u - 1u);
  // Sums the numbers in the skip lines, since how the skips fall on the lines depends on timing.
  // The sum does not: the two crawls find 12 offers, 5 become rows and 7 are skipped.
  size_t skipped = 0;
  for (const std::string& line : log_messages(state.log_text())) {
    const size_t at = line.find(kDuplicatesSkipped);
    // stoul stops at the first character that is not a digit, so the rest of the line after the
    // number does no harm.
    if (at != std::string::npos)
      skipped += std::stoul(line.substr(at + kDuplicatesSkipped.size()));
  }
  EXPECT_EQ(skipped, 1u + 6u); // one on the first crawl, all six on the second
}

TEST_F(CrawlerTest, ClearingTheListWhileACrawlAddsRowsKeepsRowsWhole) {
  serve_shop("s.localhost:1", 40, 10);
  std::atomic<bool> torn{false};
  // The title of a served offer is "t" and its id, so a row put together from two offers, or only
  // half filled, shows up as a mismatch at the moment it is appended.
  state.subscribe_list([&](const ItemListChange& change) {
    if (change.kind == ItemListChange::Kind::Appended &&
        change.item.title != "t" + change.item.offer_id)
      torn = true;
  });
  CrawlJobs crawls(context);
  auto job = crawls.start(shop_job("s.localhost:1", 40));
  // Clears as often as it can for as long as the crawl lasts, so that clearing falls between and
  // during appends. What is left at the end varies, so the row count is not checked.
  while (!job->ended()) {
    clear_list(state);
    std::this_thread::yield();
  }
  crawls.wait_all();
  EXPECT_FALSE(torn.load());
  // Clearing takes rows away but must not disturb the progress of the job, so all 40 pages are
  // still finished.
  EXPECT_EQ(job->pages_finished.load(), 40);
  EXPECT_EQ(count_lines_containing(state.log_text(), "宝贝下载完成"), 1u);
  for (const ItemRow& row : state.rows())
    EXPECT_EQ(row.title, "t" + row.offer_id);
}

TEST_F(CrawlerTest, DestroyingTheOwnerStopsCrawlsThatWaitOnTheNetwork) {
  std::atomic<int> waiting{0};
  // Replaces the page table with a fetch that does not return until the crawl is cancelled. The
  // time limit only keeps the test from hanging if the stop never comes.
  context.fetch_page = [&](const std::string&, const std::atomic<bool>* cancel) {
    ++waiting;
    // Stands for a transfer in flight: it ends when the crawl is stopped.
    test::wait_until([cancel] { return cancel != nullptr && cancel->load(); },
                     std::chrono::seconds(60));
    return std::string();
  };
  // Declared outside the block so that the job can still be examined after the CrawlJobs object is
  // gone.
  std::shared_ptr<CrawlJob> job;
  {
    CrawlJobs crawls(context);
    job = crawls.start(shop_job("s.localhost:1", 100));
    // Waits until every worker is inside a fetch; the 100 pages are more than enough to give each
    // of them one.
    ASSERT_TRUE(test::wait_until([&] { return waiting.load() == kCrawlerWorkers; }));
    // The short wait has to run out, which shows that the crawl is still going when the block
    // ends.
    EXPECT_FALSE(crawls.wait_all_for(std::chrono::milliseconds(20)));
    EXPECT_EQ(crawls.running_crawls(), 1);
  } // stops and joins
  EXPECT_TRUE(job->ended());
  EXPECT_TRUE(job->cancel.load());
  // Each worker claimed the one page it was held on and took no further page after the stop.
  EXPECT_EQ(job->pages_claimed.load(), kCrawlerWorkers);
  EXPECT_EQ(state.log_text(), ""); // a stopped page leaves no line
}

TEST_F(CrawlerTest, StopRunningStopsTheCrawlsWithOneLineAndLeavesCollectionOpen) {
  serve_shop("s.localhost:1", 3, 2);
  std::atomic<int> waiting{0};
  std::atomic<bool> hold{true};
  // A copy of the page table's source, taken before fetch_page is replaced; the new function
  // passes the served pages on to it.
  PageSource served = context.fetch_page;
  context.fetch_page = [&](const std::string& address, const std::atomic<bool>* cancel) {
    // Page 1 comes at once; while held, every later page is in flight until stopped.
    if (!hold || address == shop_page_address("s.localhost:1", 1))
      return served(address, cancel);
    ++waiting;
    test::wait_until([cancel] { return cancel != nullptr && cancel->load(); },
                     std::chrono::seconds(60));
    // No page, as from a request that was broken off. The page is not counted as read, so the
    // progress in the stop line stays at 1 of 3.
    return std::optional<std::string>();
  };
  CrawlJobs crawls(context);
  auto job = crawls.start(shop_job("s.localhost:1", 3));
  // Waits for a fixed point: page 1 is finished and pages 2 and 3 are in flight. Only then are the
  // progress numbers below certain.
  ASSERT_TRUE(test::wait_until([&] { return waiting.load() == 2 && job->pages_finished == 1; }));
  const CrawlProgress progress = crawls.progress();
  EXPECT_EQ(progress.crawls, 1);
  EXPECT_EQ(progress.pages_done, 1);
  EXPECT_EQ(progress.pages_total, 3);
  // The two offers of page 1, the only page finished so far.
  EXPECT_EQ(progress.offers_found, 2);
  EXPECT_EQ(crawl_progress_text(progress), "正在采集：已读 1/3 页，找到 2 个宝贝");

  // Returns the progress of the crawls it stops but does not wait for their workers, hence the
  // wait below.
  const CrawlProgress stopped = crawls.stop_running();
  EXPECT_EQ(stopped.crawls, 1);
  ASSERT_TRUE(crawls.wait_all_for(std::chrono::seconds(10)));
  EXPECT_EQ(crawls.progress().crawls, 0);
  EXPECT_EQ(crawls.stop_running().crawls, 0); // nothing left to stop, nothing logged
  EXPECT_EQ(
      count_lines_containing(state.log_text(), "  已停止采集：已读 1/3 页，找到 2 个宝贝\r\n"), 1u);
  // A stopped crawl gets the stop line in place of the completion line, so the single completion
  // line at the end belongs to the next crawl.
  EXPECT_EQ(count_lines_containing(state.log_text(), "宝贝下载完成"), 0u);
  // Collection goes on: the next crawl runs to its end.
  hold = false;
  crawls.start(shop_job("s.localhost:1", 3));
  crawls.wait_all();
  EXPECT_EQ(count_lines_containing(state.log_text(), "宝贝下载完成"), 1u);
}

TEST(CrawlJobTest, ClaimsEveryPageOnceAcrossThreadsAndFinishesOnce) {
  CrawlJob job;
  job.page_total = 2000;
  // One list for each thread, so the threads can record pages without a lock. They are joined into
  // one list only after all threads have ended.
  std::vector<std::vector<long long>> claimed(4);
  std::atomic<int> last_page_calls{0};
  std::vector<std::thread> threads;
  for (auto& mine : claimed)
    threads.emplace_back([&job, &mine, &last_page_calls] {
      // Page numbers start at 1, so 0 is free to mean that nothing is left to claim.
      for (long long p = job.claim_page(); p != 0; p = job.claim_page()) {
        mine.push_back(p);
        // finish_page returns true for the call that finishes the last page. Adding the results up
        // must give 1, whichever thread makes that call.
        last_page_calls += job.finish_page();
      }
    });
  for (std::thread& t : threads)
    t.join();
  std::vector<long long> all;
  for (const auto& mine : claimed)
    all.insert(all.end(), mine.begin(), mine.end());
  std::sort(all.begin(), all.end());
  ASSERT_EQ(all.size(), 2000u);
  for (size_t i = 0; i < all.size(); ++i)
    EXPECT_EQ(all[i], static_cast<long long>(i + 1));
  EXPECT_EQ(last_page_calls.load(), 1);
  // Asking again after the end keeps giving 0 and does not start over.
  EXPECT_EQ(job.claim_page(), 0);
}

TEST(CrawlJobTest, NoPagesToClaimForZeroOrNegativeTotals) {
  // With no page to claim, a worker loop ends at once; a negative total must not be taken for a
  // large number of pages.
  for (long long total : {0LL, -3LL}) {
    CrawlJob job;
    job.page_total = total;
    EXPECT_EQ(job.claim_page(), 0);
  }
}

} // namespace
} // namespace kestrani

namespace kestrani {
namespace {

// The marketplace's wall as the simulator shows it.
constexpr const char* kWall =
    "<html><head><title>验证码拦截</title></head><body><div id=\"nocaptcha\" "
    "data-action=\"/_____tmd_____/punish\">亲，访问受限了，请拖动下方滑块完成验证</div></body></"
    "html>";

TEST(VerificationPage, IsToldFromPagesThatMerelyLackOffers) {
  EXPECT_TRUE(is_verification_page(kWall));
  // One mark is enough: here the path inside a link, on the next line the sentence alone without
  // any markup.
  EXPECT_TRUE(is_verification_page("<a href=\"https://h/_____tmd_____/punish?x=1\">"));
  EXPECT_TRUE(is_verification_page("请拖动下方滑块完成验证"));
  EXPECT_FALSE(is_verification_page(""));
  EXPECT_FALSE(is_verification_page(wangpu_page(1, 3)));
  // The single words do not count. An ordinary page may contain them, and taking it for the wall
  // would make the crawler wait for nothing.
  EXPECT_FALSE(is_verification_page("<title>验证</title> punish"));
}

// Pages that meet the wall the first `blocks` times each address is asked.
class WalledPages {
public:
  WalledPages(int blocks, std::function<std::string(const std::string&)> page)
      : blocks_(blocks), page_(std::move(page)) {}
  // The function it returns points to this object, which therefore has to outlive the crawls that
  // use it. Calls come from several workers, so the counts are changed under the lock.
  PageSource source() {
    return
        [this](const std::string& address, const std::atomic<bool>*) -> std::optional<std::string> {
          std::lock_guard lock(mutex_);
          // Compares the count before raising it, separately for each address. With blocks_ = 2
          // the first two requests see 0 and 1 and meet the wall, and the third sees 2 and gets
          // the page.
          if (asked_[address]++ < blocks_)
            return std::string(kWall);
          return page_(address);
        };
  }
  int asked(const std::string& address) {
    std::lock_guard lock(mutex_);
    // An address that was never asked gives 0, because the map creates the missing entry; for that
    // reason the method is not const.
    return asked_[address];
  }

private:
  int blocks_;
  std::function<std::string(const std::string&)> page_;
  std::mutex mutex_;
  std::map<std::string, int> asked_;
};

TEST(CrawlerBlocks, TwoBlocksAreWaitedOutAndTheThirdGivesTheAddressUp) {
  const std::string host = "wall.shop.localhost:1";
  struct Case {
    int blocks;
    size_t rows;       // of 3 pages with 4 offers each
    int blocked_lines; // "市场要求验证（第N次）"
    int given_up;      // addresses given up
  };
  // With 2 blocks each of the 3 pages logs two waits, 6 lines, and is read on the third request.
  // With 3 blocks the third wall gives the address up instead of logging a wait: again 6 lines, 3
  // addresses given up and no rows. With 9 nothing changes, as nobody asks a fourth time.
  const Case cases[] = {{0, 12, 0, 0}, {1, 12, 3, 0}, {2, 12, 6, 0}, {3, 0, 6, 3}, {9, 0, 6, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.blocks);
    AppState state;
    FixedClock clock;
    WalledPages pages(
        c.blocks, [](const std::string& address) { return wangpu_page(address.back() - '0', 4); });
    CollectionContext context{.state = state,
                              .clock = clock,
                              .hosts = {.taobao_item_host = kItemHost},
                              .fetch_page = pages.source()};
    // Keeps the test short; how often an address is asked does not depend on the length of the
    // wait.
    context.block_wait = std::chrono::milliseconds(1);
    {
      CrawlJobs crawls(context);
      crawls.start(shop_job(host, 3));
      crawls.wait_all();
    }
    EXPECT_EQ(state.row_count(), c.rows);
    const std::string log = state.log_text();
    EXPECT_EQ(count_lines_containing(log, "市场要求验证（第"),
              static_cast<size_t>(c.blocked_lines));
    EXPECT_EQ(count_lines_containing(log, std::string(kPageBlockedGivenUp)),
              static_cast<size_t>(c.given_up));
    EXPECT_EQ(count_lines_containing(log, "页面读取失败"), 0u);
    // The crawl ends in the normal way even when every address was given up.
    EXPECT_EQ(count_lines_containing(log, "宝贝下载完成"), 1u);
    // One request more than there were walls, up to the limit: 0 blocks give 1 request, 2 give 3,
    // and 9 still give 3.
    for (long long p = 1; p <= 3; ++p)
      EXPECT_EQ(pages.asked(shop_page_address(host, p)), std::min(c.blocks + 1, kMaxBlocks));
  }
  // 2500 ms is shown as 3 seconds and not cut down to 2.
  EXPECT_EQ(page_blocked_line(2, std::chrono::milliseconds(2500)),
            "  市场要求验证（第2次），3 秒后重试：");
}

TEST(CrawlerBlocks, AStopCutsTheWaitAfterABlockShort) {
  AppState state;
  FixedClock clock;
  // As many walls as the crawler will accept, so no request in this test could ever reach a page.
  WalledPages pages(kMaxBlocks, [](const std::string&) { return std::string(); });
  CollectionContext context{
      .state = state, .clock = clock, .hosts = {}, .fetch_page = pages.source()};
  // So long that the test can only end in time if the stop wakes the waiting worker.
  context.block_wait = std::chrono::hours(1);
  const auto started = std::chrono::steady_clock::now();
  {
    CrawlJobs crawls(context);
    crawls.start(shop_job("h:1", 1));
    // The line tells that the worker has met the wall and is at its wait, so the stop at the end
    // of the block falls into it.
    while (count_lines_containing(state.log_text(), "市场要求验证（第1次）") == 0)
      std::this_thread::yield();
  } // stops the crawl and joins its workers
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::minutes(1));
  // The worker woken by the stop must not ask for the address again.
  EXPECT_EQ(pages.asked(shop_page_address("h:1", 1)), 1);
}

} // namespace
} // namespace kestrani
