/*
 * Drives add_to_list in its three modes against fake pages and a fixed clock, and compares the
 * outcome, log lines, rows and requested addresses. An input is refused either from its text alone
 * or after its first page is read. If it passes, a single offer becomes a row, while a shop or
 * category address starts a crawl whose workers go on writing to the same AppState. Tests must
 * therefore wait for the crawls before they read the state. Address classification, the page limit
 * and stopping during the first fetch are checked separately.
 */
#include "collection/address_intake.h"
#include "collection_fakes.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <atomic>
#include <chrono>
#include <thread>

namespace kestrani {
namespace {

using test::FakePages;
using test::FixedClock;
using test::log_messages;
using Lines = std::vector<std::string>;
using namespace std::chrono_literals;

constexpr const char* kShopHost = "shop1.localhost:18688";

// A first listing page with the counts the way shop pages show them.
std::string shop_first_page(const std::string& count, const std::string& pages) {
  // Both counts go in unchanged, so a test can pass blanks or an empty text; " 0 " is logged as 0.
  return "<span class=\"offer-count\">" + count + "</em>条 <em class=\"page-count\">" + pages +
         "</em>页";
}

class AddressIntakeTest : public testing::Test {
protected:
  AppState state;
  FixedClock clock;
  FakePages pages;
  // Built from the members above and working on state, so it must stay declared after them:
  // members are initialised in declaration order and destroyed in reverse.
  CrawlJobs crawls{
      CollectionContext{.state = state, .clock = clock, .hosts = {}, .fetch_page = pages.source()}};

  IntakeResult add(const std::string& mode, const std::string& text) {
    IntakeResult result = add_to_list(text, mode, crawls);
    // A started crawl may still be running when add_to_list returns. Without this wait the tests
    // would read the log, rows and requests while workers are changing them.
    crawls.wait_all();
    return result;
  }
  // The lines come back without the time that opens the log text, but with their leading blanks
  // and \r\n, so expected lines must contain both.
  Lines log() const { return log_messages(state.log_text()); }
};

// One input that must be rejected. served maps addresses to the pages the fake hands out, log
// lists all expected lines in order, and requests is the number of fetches: 0 when the text is
// refused before a page is read, 1 when the first page decides.
struct FailureCase {
  const char* what;
  std::string mode;
  std::string text;
  std::map<std::string, std::string> served;
  Lines log;
  size_t requests;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// FailureCase. A failing case is then shown by its name instead of a dump of the struct's bytes.
void PrintTo(const FailureCase& c, std::ostream* out) {
  *out << c.what;
}

// GoogleTest builds a new fixture for each table entry, so no case sees the log, rows or requests
// of another.
class IntakeFailureTest : public AddressIntakeTest,
                          public testing::WithParamInterface<FailureCase> {};

TEST_P(IntakeFailureTest, LogsItsLineAndAddsNoRow) {
  const FailureCase& c = GetParam();
  for (const auto& [address, page] : c.served)
    pages.set(address, page);
  const IntakeResult result = add(c.mode, c.text);
  EXPECT_EQ(result.outcome, IntakeOutcome::Rejected);
  EXPECT_EQ(result.crawl, nullptr);
  EXPECT_EQ(log(), c.log);
  // The window's status bar shows the logged reason without blanks and line end.
  EXPECT_FALSE(result.reason.empty());
  // Some cases log two or three lines, so the reason only has to be part of one of them. An empty
  // reason would be found in any line, which is why it is ruled out first.
  EXPECT_TRUE(std::any_of(c.log.begin(), c.log.end(), [&](const std::string& line) {
    return line.find(result.reason) != std::string::npos;
  })) << result.reason;
  EXPECT_EQ(result.reason.find('\n'), std::string::npos);
  EXPECT_EQ(pages.requests().size(), c.requests);
  EXPECT_EQ(state.row_count(), 0u);
  EXPECT_TRUE(state.log_text().starts_with(test::kFixedTimeText));
}

const std::string kOffer = "http://detail.localhost:18688/offer/5.html";
// Only the host of a typed shop address decides what is fetched: /index.htm and /?spm=1 on this
// host both lead to this listing page. The crawl then appends ?&pageNum=1, ?&pageNum=2 and so on.
const std::string kShopList = std::string("http://") + kShopHost + "/page/offerlist.htm";

// The function at the end turns what into the test name, so each name must be unique and consist
// of letters, digits and underscores. A case with an empty page map requests an address the fake
// has no page for, or is refused before any request.
INSTANTIATE_TEST_SUITE_P(
    FailureTable, IntakeFailureTest,
    testing::Values(
        FailureCase{"single_no_id",
                    "单品",
                    kOffer,
                    {{kOffer, "<title>t</title>"}},
                    {"  地址输入不正确，未识别到宝贝！\r\n"},
                    1},
        FailureCase{"single_blank_id",
                    "单品",
                    kOffer,
                    {{kOffer, "offer_id:\" \",<title>t</title>"}},
                    {"  地址输入不正确，未识别到宝贝！\r\n"},
                    1},
        FailureCase{"single_no_title",
                    "单品",
                    kOffer,
                    {{kOffer, "offer_id:\"5\","}},
                    {"  地址输入不正确，未识别到宝贝！\r\n"},
                    1},
        FailureCase{"single_blank_title",
                    "单品",
                    kOffer,
                    {{kOffer, "offer_id:\"5\",<title>\xe3\x80\x80 </title>"}},
                    {"  地址输入不正确，未识别到宝贝！\r\n"},
                    1},
        FailureCase{
            "single_fetch_failed", "单品", kOffer, {}, {"  地址输入不正确，未识别到宝贝！\r\n"}, 1},
        // A prompt left in the box is taken as an address.
        FailureCase{"single_prompt_as_address",
                    "单品",
                    "请输入宝贝地址",
                    {},
                    {"  地址输入不正确，未识别到宝贝！\r\n"},
                    1},
        FailureCase{"shop_no_slash_after_host",
                    "店铺",
                    "http://shop1.localhost:18688",
                    {},
                    {"  店铺地址输入不正确，未识别到宝贝！\r\n"},
                    0},
        FailureCase{"shop_on_offer_detail_host",
                    "店铺",
                    "http://detail.localhost:18688/x",
                    {},
                    {"  店铺地址输入不正确，未识别到宝贝！\r\n"},
                    0},
        FailureCase{"shop_on_tmall_host",
                    "店铺",
                    "http://detail.tmall.localhost:18688/x",
                    {},
                    {"  店铺地址输入不正确，未识别到宝贝！\r\n"},
                    0},
        FailureCase{"shop_https",
                    "店铺",
                    "https://shop1.localhost:18688/",
                    {},
                    {"  店铺地址输入不正确，未识别到宝贝！\r\n"},
                    0},
        FailureCase{"shop_prompt_as_address",
                    "店铺",
                    "请输入店铺地址",
                    {},
                    {"  店铺地址输入不正确，未识别到宝贝！\r\n"},
                    0},
        FailureCase{"shop_page_unreachable",
                    "店铺",
                    "http://shop1.localhost:18688/",
                    {},
                    {"  店铺地址输入不正确，未识别到宝贝！\r\n", "  共搜索到： 个商品\r\n",
                     "  该分类未识别到宝贝！\r\n"},
                    1},
        FailureCase{"shop_page_count_zero",
                    "店铺",
                    "http://shop1.localhost:18688/index.htm",
                    {{kShopList, shop_first_page(" 0 ", "0")}},
                    {"  共搜索到：0 个商品\r\n", "  该分类未识别到宝贝！\r\n"},
                    1},
        FailureCase{"category_scid_right_after_question_mark",
                    "列表",
                    "http://shop1.localhost:18688/search.htm?scid=7",
                    {},
                    {"  分类地址输入不正确，未识别到宝贝！\r\n"},
                    0},
        FailureCase{"category_scid_last_parameter",
                    "列表",
                    "http://shop1.localhost:18688/search.htm?a=1&scid=7",
                    {},
                    {"  分类地址输入不正确，未识别到宝贝！\r\n"},
                    0},
        FailureCase{"category_no_listing_named",
                    "列表",
                    "http://shop1.localhost:18688/",
                    {},
                    {"  分类地址输入不正确，未识别到宝贝！\r\n"},
                    0},
        FailureCase{"category_search_count_zero",
                    "列表",
                    "http://shop1.localhost:18688/search.htm?&catId=9&x=1",
                    {{"http://shop1.localhost:18688/search.htm?&catId=9&x=1",
                      "共搜索到<em> 0 </span></em>个符合条件的产品"}},
                    {"  共搜索到：0 个商品\r\n", "  该分类未识别到宝贝！\r\n"},
                    1}),
    [](const testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.what); });

TEST_F(AddressIntakeTest, BlankBoxOrNoModeDoesNothing) {
  // The bytes \xe3\x80\x80 are the ideographic space U+3000, which counts as blank. An unknown
  // mode such as 其他 is treated like no mode at all: no request and no log line.
  const std::pair<std::string, std::string> cases[] = {
      {"单品", ""}, {"单品", " \xe3\x80\x80 "}, {"", kOffer}, {"其他", kOffer}};
  for (const auto& [mode, text] : cases)
    EXPECT_EQ(add(mode, text).outcome, IntakeOutcome::Ignored) << mode << "/" << text;
  EXPECT_TRUE(pages.requests().empty());
  EXPECT_EQ(state.log_text(), "");
}

TEST_F(AddressIntakeTest, SingleOfferKeepsTitleAndIdAsFoundAndTakesTheSpacedTitleForm) {
  const std::string address = " " + kOffer; // the box text is used untrimmed
  // The page is served under the address with its leading blank, since that is what gets
  // requested. Blanks around the id and title are kept in the row as well, although an id or title
  // made of blanks alone is rejected.
  pages.set(address, "var x={offer_id:\" 77 \",};<title >  连衣裙 A款 </title>");
  const IntakeResult result = add("单品", address);
  EXPECT_EQ(result.outcome, IntakeOutcome::RowAdded);
  ASSERT_EQ(state.row_count(), 1u);
  EXPECT_EQ(state.rows()[0].title, "  连衣裙 A款 ");
  EXPECT_EQ(state.rows()[0].price, "");
  EXPECT_EQ(state.rows()[0].address, address);
  EXPECT_EQ(state.rows()[0].offer_id, " 77 ");
  EXPECT_EQ(state.row_count_label(), "1");
  EXPECT_EQ(state.log_text(), ""); // a successful single add logs nothing
}

TEST_F(AddressIntakeTest, ListKindTableLastHitWins) {
  struct Case {
    std::string text;
    ListKind kind;
    std::string key;
  } cases[] = {
      {"http://s/search.htm?a=1&scid=12&b", ListKind::ShopCategory, "12"},
      {"http://s/search.htm?a=1&SCID=12&b", ListKind::None, ""}, // the tests are case-sensitive
      {"http://s/search.htm?&catId= 34 &x", ListKind::Category, "34"},
      {"http://s/category-56.htm", ListKind::Category, "56"},
      {"http://s/search.htm?&scid=1&catId=2&z", ListKind::Category, "2"},
      {" http://s/offerlist_9.htm?&catId=2&z ", ListKind::WholeAddress,
       "http://s/offerlist_9.htm?&catId=2&z"},
      {"http://s/search?keywords=abc", ListKind::WholeAddress, "http://s/search?keywords=abc"},
      {"http://s/search.htm?scid=5", ListKind::ShopCategory, ""},
  };
  // Later matches override earlier ones: ?&scid=1&catId=2&z fits two kinds and ends as Category
  // with key 2, and offerlist in the address beats catId. Keys are trimmed, so " 34 " becomes 34.
  // An scid with no & on either side still gives ShopCategory, but with an empty key, and
  // add_to_list refuses such an address without a request.
  for (const Case& c : cases) {
    const ListClassification result = classify_list_address(c.text);
    EXPECT_EQ(result.kind, c.kind) << c.text;
    EXPECT_EQ(result.key, c.key) << c.text;
  }
}

TEST_F(AddressIntakeTest, ShopStartsACrawlOverEveryListingPage) {
  pages.set(kShopList, shop_first_page(" 4 ", "2"));
  for (int p = 1; p <= 2; ++p)
    pages.set(kShopList + "?&pageNum=" + std::to_string(p),
              "<a class=\"item-name\" href=\"/item.htm?id=" + std::to_string(p) +
                  "\" target=\"_blank\">t" + std::to_string(p) + "</a>");
  const IntakeResult result = add("店铺", "http://shop1.localhost:18688/?spm=1");
  ASSERT_EQ(result.outcome, IntakeOutcome::CrawlStarted);
  ASSERT_NE(result.crawl, nullptr);
  EXPECT_EQ(result.crawl->mode, "店铺");
  EXPECT_EQ(result.crawl->host, kShopHost);
  EXPECT_EQ(result.crawl->list_kind, ListKind::None);
  EXPECT_EQ(result.crawl->page_total, 2);
  const Lines lines = log();
  // Two lines for the item count and page range, a start and a result line for each of the two
  // pages, and the closing total make 7. The four in the middle come from the workers and are not
  // compared by position.
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[0], "  共搜索到：4 个商品\r\n");
  EXPECT_EQ(lines[1], "  宝贝页码从第 1 页到第  2  页下载，总页码数是 2 页！\r\n");
  EXPECT_EQ(lines[6], "  宝贝下载完成 【共提取了：  2  个宝贝】\r\n");
  EXPECT_EQ(state.row_count(), 2u);
}

TEST_F(AddressIntakeTest, AHostilePageCountIsCappedByTheItemCountAndAHardMaximum) {
  // At one offer a page at least, 40 items allow 40 pages, so 99999999999 is cut to 40. With no
  // item count, or with 5000000 items, kMaxCrawlPages is the limit.
  struct Case {
    std::string count;
    std::string pages;
    long long total;
  } cases[] = {
      {" 40 ", "99999999999", 40},
      {"", "99999999999", kMaxCrawlPages},
      {"5000000", "2000", kMaxCrawlPages},
  };
  for (const Case& c : cases) {
    // State, pages and jobs are new for each case, so that log lines and request counts do not add
    // up over the table; the fixture's clock is shared.
    AppState fresh;
    FakePages served;
    CrawlJobs jobs{CollectionContext{
        .state = fresh, .clock = clock, .hosts = {}, .fetch_page = served.source()}};
    served.set(kShopList, shop_first_page(c.count, c.pages));
    const IntakeResult result = add_to_list("http://shop1.localhost:18688/", "店铺", jobs);
    jobs.wait_all();
    ASSERT_EQ(result.outcome, IntakeOutcome::CrawlStarted) << c.pages;
    EXPECT_EQ(result.crawl->page_total, c.total) << c.pages;
    // The first page, then every page of the capped crawl once.
    EXPECT_EQ(served.requests().size(), static_cast<size_t>(c.total) + 1) << c.pages;
    const Lines lines = log_messages(fresh.log_text());
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[2], "  页码数 " + c.pages + " 超出宝贝数量所允许的页数，只读取前 " +
                            std::to_string(c.total) + " 页！\r\n");
  }
}

// A page source that holds every request until it is aborted: an address
// whose server never answers.
TEST(AddressIntakeStop, StopAllAbortsTheFirstPageFetchAndLogsNothing) {
  const struct {
    const char* mode;
    const char* text;
  } cases[] = {
      {"单品", "http://detail.localhost:18688/offer/5.html"},
      {"店铺", "http://shop1.localhost:18688/"},
      {"列表", "http://shop1.localhost:18688/search.htm?&scid=5&x"},
  };
  for (const auto& c : cases) {
    AppState state;
    FixedClock clock;
    std::atomic<int> waiting{0};
    // Blocks inside the fetch until the cancel flag is set, then reports failure. If no flag is
    // passed or 20 s go by, it returns a page with an id, a title and a page count, enough to add
    // a row or start a crawl, so a missing abort shows up as a failed expectation and not as a
    // hang.
    PageSource held = [&waiting](const std::string&,
                                 const std::atomic<bool>* cancel) -> std::optional<std::string> {
      ++waiting;
      // Without an abort hook the fetch gives up on its own, after the deadline.
      if (cancel == nullptr || !test::wait_until([cancel] { return cancel->load(); }, 20s))
        return "offer_id:\"1\",<title>t</title><em class=\"page-count\">2</em>页";
      return std::nullopt;
    };
    CrawlJobs crawls{
        CollectionContext{.state = state, .clock = clock, .hosts = {}, .fetch_page = held}};
    IntakeResult result;
    // add_to_list does not return while the page is held, so it needs its own thread to let this
    // one call stop_all. result is written there and may be read only after the join.
    std::thread intake([&] { result = add_to_list(c.text, c.mode, crawls); });
    // Stopping before the fetch has begun would not exercise the abort of a running request.
    ASSERT_TRUE(test::wait_until([&] { return waiting.load() == 1; }));
    const auto stopped_at = std::chrono::steady_clock::now();
    crawls.stop_all();
    intake.join();
    // The limit of 10 s lies below the 20 s after which the page source gives up by itself, so
    // only a real abort passes.
    EXPECT_LT(std::chrono::steady_clock::now() - stopped_at, 10s) << c.mode;
    EXPECT_EQ(result.outcome, IntakeOutcome::Rejected) << c.mode;
    EXPECT_EQ(result.reason, "") << c.mode; // collection ended: nothing to tell
    EXPECT_EQ(state.log_text(), "") << c.mode;
    EXPECT_EQ(state.row_count(), 0u) << c.mode;
    // Still 1: after the stop there is neither a retry nor a further page.
    EXPECT_EQ(waiting.load(), 1) << c.mode;
  }
}

TEST(CrawlPageLimit, OneOfferAPageAtLeastAndNeverAboveTheMaximum) {
  EXPECT_EQ(crawl_page_limit("12"), 12);
  EXPECT_EQ(crawl_page_limit(" 1 "), 1);
  // Zero, a negative number or an empty text says nothing useful about the item count, so these
  // fall back to the maximum instead of allowing no pages.
  EXPECT_EQ(crawl_page_limit("0"), kMaxCrawlPages);
  EXPECT_EQ(crawl_page_limit(""), kMaxCrawlPages);
  EXPECT_EQ(crawl_page_limit("-3"), kMaxCrawlPages);
  EXPECT_EQ(crawl_page_limit("99999999999"), kMaxCrawlPages);
}

TEST_F(AddressIntakeTest, ShopPageCountFromTheSecondMarkerAsFound) {
  pages.set(kShopList, "<b class=\"ui-page-s-len\">1/3</b>");
  const IntakeResult result = add("店铺", "http://shop1.localhost:18688/");
  ASSERT_EQ(result.outcome, IntakeOutcome::CrawlStarted);
  // The marker holds 1/3: the crawl takes the 1 before the slash as its total, while the log
  // repeats the text as found.
  EXPECT_EQ(result.crawl->page_total, 1);
  EXPECT_EQ(log()[1], "  宝贝页码从第 1 页到第  1/3  页下载，总页码数是 1/3 页！\r\n");
}

TEST_F(AddressIntakeTest, CategoryWithCatIdAndOfferlistCrawlsTheWholeAddress) {
  const std::string address = "http://shop1.localhost:18688/page/offerlist_3.htm?&catId=8&s=1";
  pages.set(address, "<em class=\"page-count\">1</em>页");
  const IntakeResult result = add("列表", address);
  ASSERT_EQ(result.outcome, IntakeOutcome::CrawlStarted);
  EXPECT_EQ(result.crawl->list_kind, ListKind::WholeAddress);
  EXPECT_EQ(result.crawl->list_key, address);
  EXPECT_EQ(result.crawl->mode, "列表");
  // The catId=8 in the address does not matter here, because offerlist makes the whole address the
  // key. The crawl requests that same address again with &pageNum=1 added.
  EXPECT_EQ(pages.requests(), (std::vector<std::string>{address, address + "&pageNum=1"}));
}

TEST_F(AddressIntakeTest, CategoryWithoutPageCountAndWithoutZeroSearchCountCrawlsOnePage) {
  const std::string address = "http://shop1.localhost:18688/search.htm?&catId=8&s=1";
  pages.set(address, "共搜索到<em> 12 </span></em>个符合条件的产品");
  const IntakeResult result = add("列表", address);
  ASSERT_EQ(result.outcome, IntakeOutcome::CrawlStarted);
  // The page names no page total, but its search count of 12 is not zero, so one page is crawled.
  // A count of 0 would end in a rejection.
  EXPECT_EQ(result.crawl->page_total, 1);
  EXPECT_EQ(result.crawl->list_kind, ListKind::Category);
  EXPECT_EQ(result.crawl->list_key, "8");
  const Lines lines = log();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0], "  共搜索到：12 个商品\r\n");
  EXPECT_EQ(lines[1], "  宝贝页码从第 1 页到第  1  页下载，总页码数是 1 页！\r\n");
  // The crawl address is built anew from the host and the key 8, so the s=1 of the typed address
  // is gone.
  EXPECT_EQ(pages.requests().back(), "http://shop1.localhost:18688/search.htm?&search=y&catId=8"
                                     "&viewType=grid&orderType=_hotsell&pageNum=1");
}

TEST_F(AddressIntakeTest, UnreachableCategoryPageStillCrawlsOnePage) {
  const std::string address = "http://shop1.localhost:18688/search.htm?&scid=5&x";
  const IntakeResult result = add("列表", address);
  ASSERT_EQ(result.outcome, IntakeOutcome::CrawlStarted);
  // Unlike a shop page without a match, a category page without one is not rejected: it logs the
  // line ending in 1 and an empty count, then crawls a single page that yields 0 offers.
  // any_worker puts N in place of the worker number, so the expectation does not depend on which
  // worker read the page.
  EXPECT_EQ(test::any_worker(log()),
            (Lines{"  店铺地址输入不正确，未识别到宝贝！1\r\n", "  共搜索到： 个商品\r\n",
                   "  宝贝页码从第 1 页到第  1  页下载，总页码数是 1 页！\r\n",
                   "  线程：N  正在读取宝贝列表 第：  1 /1 页\r\n",
                   "  线程：N  读取成功，成功提取了：  0  个宝贝\r\n",
                   "  宝贝下载完成 【共提取了：  0  个宝贝】\r\n"}));
}

TEST_F(AddressIntakeTest, AFirstPageNotFetchedIsNamedAndNotCalledAWrongAddress) {
  struct Case {
    const char* mode;
    std::string text;
    std::string fetched; // the address asked for
  };
  const std::string offer = "http://detail.localhost:18688/offer/600000000003.html";
  const std::string category = "http://shop1.localhost:18688/search.htm?&scid=5&x";
  const Case cases[] = {
      {"单品", offer, offer},
      {"店铺", "http://shop1.localhost:18688/index.htm",
       "http://shop1.localhost:18688/page/offerlist.htm"},
      {"列表", category, category},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    // The three cases share one state, so the log keeps growing; only the lines added after this
    // point belong to the current case.
    const size_t earlier_lines = log().size();
    // Marks the address as failing, which differs from leaving it unset: an unset offer page gives
    // the 未识别到宝贝 line, a failed one gives 页面读取失败 with the address. For the shop that is the
    // listing page requested, not the index.htm typed in.
    pages.fail(c.fetched);
    const IntakeResult result = add(c.mode, c.text);
    EXPECT_EQ(result.outcome, IntakeOutcome::Rejected);
    EXPECT_EQ(result.crawl, nullptr);
    const Lines lines = log();
    EXPECT_EQ(Lines(lines.begin() + static_cast<long>(earlier_lines), lines.end()),
              (Lines{"  页面读取失败，重试后仍无应答：" + c.fetched + "\r\n"}));
    EXPECT_EQ(pages.requests().back(), c.fetched);
    EXPECT_EQ(state.row_count(), 0u);
  }
}

} // namespace
} // namespace kestrani
