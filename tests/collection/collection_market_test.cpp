// Address intake and the crawler against kestrani-market's shops, compared
// with the simulator's own catalogue.
#include "collection/address_intake.h"
#include "collection_fakes.h"
#include "core/text.h"
#include "market/catalogue.h"
#include "market/pages.h"
#include "support/market_process.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace kestrani {
namespace {

using market::Catalogue;
using market::PageLayout;
using market::Shop;

// One offer as the crawl should list it, with its place in the shop. The shop and page together
// name one listing page, and position is counted from 0 within it, so expect_rows can check order
// page by page.
struct Expected {
  ItemRow row;
  std::string shop;    // the shop's host
  size_t page = 0;     // listing page, from 1
  size_t position = 0; // place on that page
};

// Holds one simulator process and one catalogue for a whole suite, while the list, clock and
// crawls are new for each test. The simulator's request counters would carry over from test to
// test, so SetUp resets them.
class CollectionMarketTest : public testing::Test {
protected:
  static void SetUpTestSuite() {
    market_ = std::make_unique<test::MarketProcess>();
    ASSERT_TRUE(market_->running());
    market::CatalogueSettings settings;
    // The catalogue builds addresses with the port in them, so it has to be given the port the
    // running process really listens on. The other settings keep their defaults, just as the
    // process is started without arguments.
    settings.port = market_->port();
    catalogue_ = std::make_unique<Catalogue>(settings);
  }
  static void TearDownTestSuite() {
    catalogue_.reset();
    market_.reset();
  }

  void SetUp() override {
    ASSERT_TRUE(market_->running());
    // Several tests compare exact request counts, down to zero, so requests made by an earlier
    // test must not be in the figures.
    ASSERT_TRUE(market_->reset_stats());
  }

  const test::MarketProcess& market() const { return *market_; }
  const Catalogue& catalogue() const { return *catalogue_; }

  // Gives the first shop with the layout, as a reference into the shared catalogue. A layout
  // without a shop throws, which fails the test instead of letting it run on the wrong shop.
  const Shop& shop(PageLayout layout) const {
    for (const Shop& s : catalogue().shops())
      if (s.layout == layout)
        return s;
    throw std::runtime_error("no shop of that layout");
  }

  // What the crawler should find for these offers of a shop, keyed by offer id.
  std::map<std::string, Expected> expected_rows(const Shop& s,
                                                const std::vector<size_t>& offers) const {
    std::map<std::string, Expected> expected;
    for (size_t i = 0; i < offers.size(); ++i) {
      // The offers of a shop or category are indexes into the catalogue's full offer list, not
      // offers themselves.
      const market::Offer& offer = catalogue().offers()[offers[i]];
      Expected e;
      // The list keeps the title in its escaped form, as it stands in the page's HTML, so the
      // catalogue's plain title has to be escaped before comparing.
      e.row.title = market::html_escape(offer.title);
      e.row.price = offer.listing_price;
      e.row.offer_id = offer.id;
      // Classic shops lead to the offer page on the detail host. The other three layouts, tmall
      // included, are expected to give an item address on the taobao item host.
      e.row.address = s.layout == PageLayout::classic
                          ? catalogue().address(market::kDetailHost, "/offer/" + offer.id + ".html")
                          : "http://" + hosts().taobao_item_host + "/item.htm?id=" + offer.id;
      e.shop = s.host;
      // Pages count from 1 and positions from 0. If a page held 40 offers, index 45 would be page
      // 45 / 40 + 1 = 2, position 45 % 40 = 5.
      e.page = i / Catalogue::page_size() + 1;
      e.position = i % Catalogue::page_size();
      expected.emplace(offer.id, e);
    }
    return expected;
  }

  // Also called while the crawls member is being built, so the simulator must be up before a
  // fixture object exists. SetUpTestSuite sees to that, as it runs before the first object is
  // made.
  CollectionHosts hosts() const {
    return {.offer_detail_host = market().host_port(market::kDetailHost),
            .tmall_detail_host = market().host_port(market::kTmallDetailHost),
            .taobao_item_host = market().host_port(market::kTaobaoItemHost)};
  }

  std::string shop_address(const Shop& s, const std::string& path = "/") const {
    return market().host_url(s.host) + path;
  }

  // Takes mode first and text second, the reverse of add_to_list. It waits for the running crawls,
  // so the rows and log are complete when it returns. Running out of time is recorded as a
  // failure, but the result is still handed back.
  IntakeResult add(std::string_view mode, const std::string& text) {
    IntakeResult result = add_to_list(text, mode, crawls);
    EXPECT_TRUE(crawls.wait_all_for(std::chrono::seconds(60)));
    return result;
  }

  size_t log_lines_containing(const std::string& text) const {
    size_t n = 0;
    // Adds 1 for a line that holds the text, however often the text occurs in it.
    for (const std::string& line : log_lines())
      n += line.find(text) != std::string::npos;
    return n;
  }
  std::vector<std::string> log_lines() const { return test::log_messages(state.log_text()); }

  // Every expected offer exactly once with its cells, and the rows of one page
  // in page order.
  void expect_rows(const std::map<std::string, Expected>& expected) const {
    const std::vector<ItemRow> rows = state.rows();
    // Equal sizes, known ids and no id twice together prove that no offer is missing, so there is
    // no separate search for missing ones. The ASSERT below leaves only this helper, not the
    // calling test.
    EXPECT_EQ(rows.size(), expected.size());
    std::set<std::string> seen;
    // (shop, page) -> the lowest position still allowed on that page
    std::map<std::pair<std::string, size_t>, size_t> next_position;
    for (const ItemRow& row : rows) {
      auto found = expected.find(row.offer_id);
      ASSERT_NE(found, expected.end()) << "unexpected offer " << row.offer_id;
      EXPECT_TRUE(seen.insert(row.offer_id).second) << "twice: " << row.offer_id;
      const Expected& e = found->second;
      EXPECT_EQ(row.title, e.row.title) << row.offer_id;
      EXPECT_EQ(row.price, e.row.price) << row.offer_id;
      EXPECT_EQ(row.address, e.row.address) << row.offer_id;
      // Rows of different pages may be mixed, since several workers append at once, so each page
      // has its own mark. It starts at 0; after position 3 it is 4, and a later row of that page
      // at 2 would fail.
      size_t& next = next_position[{e.shop, e.page}];
      EXPECT_GE(e.position, next) << "out of page order: " << row.offer_id;
      next = e.position + 1;
    }
  }

  static std::unique_ptr<test::MarketProcess> market_;
  static std::unique_ptr<Catalogue> catalogue_;

  // The order of these members matters: crawls refers to state and clock and is declared last, so
  // it is destroyed first and its workers are gone before the objects they write to. With
  // fetch_page left empty, pages are requested from the simulator.
  AppState state;
  test::FixedClock clock;
  CrawlJobs crawls{
      CollectionContext{.state = state, .clock = clock, .hosts = hosts(), .fetch_page = {}}};
};

std::unique_ptr<test::MarketProcess> CollectionMarketTest::market_;
std::unique_ptr<Catalogue> CollectionMarketTest::catalogue_;

// Listing pages that fail (resets, cut-off bodies, server errors) are asked
// again: the crawl still collects every offer, and no page is asked for more
// than three times.
TEST(CollectionUnderFaults, ShopCrawlsCollectEveryOfferWhenListingPagesFail) {
  // The seed decides which requests fail, the same ones every time.
  test::MarketProcess faulty({"--seed", "20240501", "--fault-rate", "0.3", "--fault-kinds",
                              "reset,truncate,500", "--offers-per-shop", "120"});
  ASSERT_TRUE(faulty.running());
  market::CatalogueSettings settings;
  settings.port = faulty.port();
  // Has to repeat the --offers-per-shop value given to the process, or this catalogue would
  // describe other shops than the ones being served.
  settings.offers_per_shop = 120;
  const Catalogue catalogue(settings);
  AppState state;
  test::FixedClock clock;
  CrawlJobs crawls{
      CollectionContext{.state = state,
                        .clock = clock,
                        .hosts = {.offer_detail_host = faulty.host_port(market::kDetailHost),
                                  .tmall_detail_host = faulty.host_port(market::kTmallDetailHost),
                                  .taobao_item_host = faulty.host_port(market::kTaobaoItemHost)},
                        .fetch_page = {}}};

  std::set<std::string> expected;
  for (const Shop& s : catalogue.shops()) {
    for (size_t offer : s.offers)
      expected.insert(catalogue.offers()[offer].id);
    const IntakeResult result = add_to_list(faulty.host_url(s.host) + "/index.htm", "店铺", crawls);
    ASSERT_EQ(result.outcome, IntakeOutcome::CrawlStarted) << s.host;
    // Each shop is finished before the next one starts, so a timeout here belongs to the shop just
    // added.
    ASSERT_TRUE(crawls.wait_all_for(std::chrono::seconds(120)));
  }

  std::set<std::string> collected;
  // The insert result is checked because comparing the sets alone would hide an offer that was
  // listed twice.
  for (const ItemRow& row : state.rows())
    EXPECT_TRUE(collected.insert(row.offer_id).second) << "twice: " << row.offer_id;
  EXPECT_EQ(collected, expected);
  EXPECT_FALSE(contains(state.log_text(), "页面读取失败"));
  EXPECT_FALSE(contains(state.log_text(), "未识别到宝贝"));

  const test::MarketStats stats = faulty.stats();
  ASSERT_TRUE(stats.valid());
  // Shows that the simulator did fail some requests; without faults the checks above would pass
  // and prove nothing about asking again.
  EXPECT_GT(stats.number("faults"), 0);
  long long asked_again = 0;
  for (const Shop& s : catalogue.shops()) {
    for (const auto& [target, count] : stats.targets(s.host)) {
      EXPECT_LE(count, 3) << s.host << target;
      // Counts targets, not extra requests: a target asked three times adds 1, not 2.
      asked_again += count > 1 ? 1 : 0;
    }
  }
  EXPECT_GT(asked_again, 0);
}

// Adds the page layout as a parameter to the simulator fixture, so the same body runs once for
// each layout and finds its shop through shop().
class ShopCrawlTest : public CollectionMarketTest,
                      public testing::WithParamInterface<PageLayout> {};

TEST_P(ShopCrawlTest, CollectsEveryOfferOfTheShopWithOneCompletionLine) {
  const Shop& s = shop(GetParam());
  // Division rounded up, so that a last page that is only partly filled still counts. With 40
  // offers to a page, 45 offers would give (45 + 39) / 40 = 2.
  const size_t pages = (s.offers.size() + Catalogue::page_size() - 1) / Catalogue::page_size();
  ASSERT_GT(pages, 1u);

  const IntakeResult result = add("店铺", shop_address(s, "/index.htm"));
  ASSERT_EQ(result.outcome, IntakeOutcome::CrawlStarted);
  EXPECT_EQ(result.crawl->page_total, static_cast<long long>(pages));
  expect_rows(expected_rows(s, s.offers));

  const std::vector<std::string> lines = log_lines();
  // Guards the two indexed reads below. Both lines are written before the workers start, so their
  // places are fixed; the lines of the pages come in varying order and are only counted.
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0], "  共搜索到：" + std::to_string(s.offers.size()) + " 个商品\r\n");
  const std::string p = std::to_string(pages);
  EXPECT_EQ(lines[1], "  宝贝页码从第 1 页到第  " + p + "  页下载，总页码数是 " + p + " 页！\r\n");
  EXPECT_EQ(log_lines_containing("正在读取宝贝列表 第："), pages);
  EXPECT_EQ(log_lines_containing("读取成功，成功提取了："), pages);
  EXPECT_EQ(log_lines_containing("宝贝下载完成"), 1u);
  // The completion line has to be the very last one, after the lines of all pages, and its total
  // is the number of rows in the list.
  EXPECT_EQ(lines.back(),
            "  宝贝下载完成 【共提取了：  " + std::to_string(s.offers.size()) + "  个宝贝】\r\n");

  // The first listing page once for the count, then every page once.
  const test::MarketStats stats = market().stats();
  ASSERT_TRUE(stats.valid());
  // A shop with 3 pages therefore gets 4 requests. Any page asked for again, or skipped, changes
  // the sum.
  EXPECT_EQ(stats.count(s.host, "/page/offerlist.htm"), static_cast<long long>(pages + 1));
}

} // namespace
} // namespace kestrani

namespace kestrani::market {
// GoogleTest finds this printer by argument-dependent lookup, so it has to stand in the namespace
// of PageLayout and outside the unnamed one. The cast is needed because a scoped enum does not
// turn into a number by itself.
void PrintTo(PageLayout layout, std::ostream* out) {
  *out << static_cast<int>(layout);
}
} // namespace kestrani::market

namespace kestrani {
namespace {

// Gives each run a readable suffix instead of an index. GoogleTest wants these names unique and
// made of letters, digits or underscores.
std::string layout_name(const testing::TestParamInfo<PageLayout>& info) {
  switch (info.param) {
  case PageLayout::classic:
    return "classic";
  case PageLayout::wangpu:
    return "wangpu";
  case PageLayout::street:
    return "street";
  case PageLayout::tmall:
    return "tmall";
  }
  return "unknown";
}

INSTANTIATE_TEST_SUITE_P(FourLayouts, ShopCrawlTest,
                         testing::Values(PageLayout::classic, PageLayout::wangpu,
                                         PageLayout::street, PageLayout::tmall),
                         layout_name);

TEST_F(CollectionMarketTest, CategoryAddressesOfEveryKindCrawlTheirCategory) {
  const Shop& s = shop(PageLayout::wangpu);
  // The first category has to fill exactly two pages, as the page totals below expect.
  const market::Category& big = s.categories[0];
  struct Case {
    std::string address;
    ListKind kind;
  } cases[] = {
      {shop_address(s, "/search.htm?search=y&scid=" + big.scid + "&viewType=grid"),
       ListKind::ShopCategory},
      {shop_address(s, "/search.htm?search=y&catId=" + big.cat_id + "&viewType=grid"),
       ListKind::Category},
      {shop_address(s, "/page/category-" + big.cat_id + ".htm"), ListKind::Category},
      {shop_address(s, "/page/offerlist_" + big.cat_id + ".htm"), ListKind::WholeAddress},
  };
  for (const Case& c : cases) {
    // All four addresses lead to the same offers, so the list is emptied first; otherwise rows of
    // the case before would satisfy the checks. The log is not emptied, which is why the counts
    // after the loop are 4.
    state.delete_all();
    const IntakeResult result = add("列表", c.address);
    ASSERT_EQ(result.outcome, IntakeOutcome::CrawlStarted) << c.address;
    EXPECT_EQ(result.crawl->list_kind, c.kind) << c.address;
    EXPECT_EQ(result.crawl->page_total, 2) << c.address;
    expect_rows(expected_rows(s, big.offers));
  }
  EXPECT_EQ(log_lines_containing("  共搜索到：" + std::to_string(big.offers.size()) + " 个商品"),
            4u);
  EXPECT_EQ(log_lines_containing("宝贝下载完成"), 4u);
}

TEST_F(CollectionMarketTest, CategoryWithoutPageCountCrawlsOnePageAndFourWorkersStaySilent) {
  const Shop& s = shop(PageLayout::street);
  const market::Category& small = s.categories[1];
  // The category must fit on one page, or the page total of 1 and the five log lines below would
  // not hold.
  ASSERT_LE(small.offers.size(), Catalogue::page_size());
  const IntakeResult result =
      add("列表", shop_address(s, "/search.htm?search=y&scid=" + small.scid + "&viewType=grid"));
  ASSERT_EQ(result.outcome, IntakeOutcome::CrawlStarted);
  EXPECT_EQ(result.crawl->page_total, 1);
  expect_rows(expected_rows(s, small.offers));
  const std::string n = std::to_string(small.offers.size());
  // With a single page there is nothing to interleave, so the whole log can be compared in order.
  // Only the number of the worker that got the page is open, and any_worker masks it.
  EXPECT_EQ(test::any_worker(log_lines()),
            (std::vector<std::string>{"  共搜索到：" + n + " 个商品\r\n",
                                      "  宝贝页码从第 1 页到第  1  页下载，总页码数是 1 页！\r\n",
                                      "  线程：N  正在读取宝贝列表 第：  1 /1 页\r\n",
                                      "  线程：N  读取成功，成功提取了：  " + n + "  个宝贝\r\n",
                                      "  宝贝下载完成 【共提取了：  " + n + "  个宝贝】\r\n"}));
  // One request reads the offer count and a second one reads the only page.
  EXPECT_EQ(market().stats().host_count(s.host), 2);
}

TEST_F(CollectionMarketTest, EmptyCategoryIsRejectedByItsZeroSearchCount) {
  const Shop& s = shop(PageLayout::tmall);
  const IntakeResult result =
      add("列表", shop_address(s, "/search.htm?search=y&catId=" + s.categories[2].cat_id + "&x=1"));
  EXPECT_EQ(result.outcome, IntakeOutcome::Rejected);
  // The complete log: the count is still reported, then the rejection, and no page range or
  // completion line follows because no crawl starts.
  EXPECT_EQ(log_lines(),
            (std::vector<std::string>{"  共搜索到：0 个商品\r\n", "  该分类未识别到宝贝！\r\n"}));
  EXPECT_EQ(state.row_count(), 0u);
}

TEST_F(CollectionMarketTest, ShopAddressesOnOfferHostsOrOtherSchemesAreRejectedBeforeAnyFetch) {
  // The first two have a valid scheme and path but lie on hosts that serve offers, not shops. The
  // third names a real shop but with https.
  const std::string addresses[] = {
      market().host_url(market::kDetailHost) + "/page/offerlist.htm",
      market().host_url(market::kTmallDetailHost) + "/",
      "https://" + market().host_port(shop(PageLayout::classic).host) + "/",
      market().host_url(shop(PageLayout::classic).host), // no "/" after the host
  };
  for (const std::string& address : addresses)
    EXPECT_EQ(add("店铺", address).outcome, IntakeOutcome::Rejected) << address;
  EXPECT_EQ(log_lines(), std::vector<std::string>(4, "  店铺地址输入不正确，未识别到宝贝！\r\n"));
  const test::MarketStats stats = market().stats();
  ASSERT_TRUE(stats.valid());
  // Zero requests show that the decision is made from the address text alone, without asking the
  // host.
  EXPECT_EQ(stats.number("requests"), 0) << stats.json();
}

TEST_F(CollectionMarketTest, SingleOffersFromGbkAndUtf8PagesInBothTitleForms) {
  const Shop& plain = shop(PageLayout::classic); // "<title>", GBK
  const Shop& blank = shop(PageLayout::wangpu);  // "<title >"
  const market::Offer& a = catalogue().offers()[plain.offers[0]];
  const market::Offer& b = catalogue().offers()[blank.offers[5]];
  // Another offer for the UTF-8 page: one already listed is not listed twice.
  const market::Offer& c = catalogue().offers()[plain.offers[1]];
  // These two checks make sure that the chosen offers really cover both forms of the title tag; a
  // change in the catalogue would otherwise quietly drop one form from the test.
  ASSERT_FALSE(a.detail_title_with_blank);
  ASSERT_TRUE(b.detail_title_with_blank);
  const std::string addresses[] = {
      catalogue().address(market::kDetailHost, "/offer/" + a.id + ".html"),
      catalogue().address(market::kDetailHost, "/offer/" + b.id + ".html"),
      catalogue().address(market::kTmallDetailHost, "/item.htm?id=" + c.id), // UTF-8 page
  };
  for (const std::string& address : addresses)
    EXPECT_EQ(add("单品", address).outcome, IntakeOutcome::RowAdded) << address;
  // Single offers are added one after another, so the rows stand in the order of the addresses and
  // can be compared by index.
  const std::vector<ItemRow> rows = state.rows();
  ASSERT_EQ(rows.size(), 3u);
  const market::Offer* offers[] = {&a, &b, &c};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(rows[i].title, market::html_escape(offers[i]->title)) << i;
    EXPECT_EQ(rows[i].offer_id, offers[i]->id) << i;
    // A single offer is listed without a price, unlike the rows that come from listing pages.
    EXPECT_EQ(rows[i].price, "") << i;
    EXPECT_EQ(rows[i].address, addresses[i]) << i;
  }
  // Adding a single offer writes nothing to the log, so the two lines checked at the end can only
  // come from the two inputs below.
  EXPECT_EQ(state.log_text(), "");

  // An unknown offer and a prompt left in the box are both not recognised.
  add("单品", catalogue().address(market::kDetailHost, "/offer/1.html"));
  add("单品", "请输入宝贝地址");
  EXPECT_EQ(log_lines(), std::vector<std::string>(2, "  地址输入不正确，未识别到宝贝！\r\n"));
}

TEST_F(CollectionMarketTest, AllShopsCrawledAtOnce) {
  size_t total = 0;
  std::map<std::string, Expected> expected;
  for (const Shop& s : catalogue().shops()) {
    // Calls add_to_list directly, because add() would wait for each crawl and the shops would then
    // be crawled one by one.
    ASSERT_EQ(add_to_list(shop_address(s), "店铺", crawls).outcome, IntakeOutcome::CrawlStarted);
    // merge keeps the entry already there when two shops share an offer id. The total counted
    // beside it would then be larger than the map, and the checks at the end would not both pass.
    expected.merge(expected_rows(s, s.offers));
    total += s.offers.size();
  }
  ASSERT_TRUE(crawls.wait_all_for(std::chrono::seconds(60)));
  EXPECT_EQ(crawls.running_crawls(), 0);
  EXPECT_EQ(state.row_count(), total);
  expect_rows(expected);
  EXPECT_EQ(log_lines_containing("宝贝下载完成"), catalogue().shops().size());
}

} // namespace
} // namespace kestrani

namespace kestrani {
namespace {

TEST(CollectionBehindTheWall, AShopCrawlWaitsOutVerificationPagesAndCollectsEveryOffer) {
  test::MarketProcess walled({"--shops", "1", "--offers-per-shop", "200", "--block-after", "5",
                              "--block-window-ms", "2000"});
  ASSERT_TRUE(walled.running());
  market::CatalogueSettings settings;
  // These three settings mirror the command line of the process, so that both sides describe the
  // same single shop.
  settings.port = walled.port();
  settings.shops = 1;
  settings.offers_per_shop = 200;
  const Catalogue catalogue(settings);
  ASSERT_EQ(catalogue.shops().size(), 1u);
  const Shop& s = catalogue.shops()[0];
  ASSERT_EQ(s.offers.size(), 200u);

  AppState state;
  test::FixedClock clock;
  CollectionContext context{
      .state = state,
      .clock = clock,
      .hosts = {.offer_detail_host = walled.host_port(market::kDetailHost),
                .tmall_detail_host = walled.host_port(market::kTmallDetailHost),
                .taobao_item_host = walled.host_port(market::kTaobaoItemHost)},
      .fetch_page = {}};
  // Has to be set before the context is moved into CrawlJobs on the next line. Three seconds is
  // longer than the 2000 ms given as --block-window-ms.
  context.block_wait = std::chrono::seconds(3); // kestrani-cli collect --block-wait 3
  CrawlJobs crawls(std::move(context));
  const IntakeResult result = add_to_list(walled.host_url(s.host) + "/index.htm", "店铺", crawls);
  ASSERT_EQ(result.outcome, IntakeOutcome::CrawlStarted);
  ASSERT_TRUE(crawls.wait_all_for(std::chrono::seconds(120)));

  std::set<std::string> expected;
  for (size_t offer : s.offers)
    expected.insert(catalogue.offers()[offer].id);
  std::set<std::string> collected;
  for (const ItemRow& row : state.rows())
    EXPECT_TRUE(collected.insert(row.offer_id).second) << "twice: " << row.offer_id;
  EXPECT_EQ(collected, expected);

  const std::string log = state.log_text();
  // The seconds in the line come from block_wait, and the first block of an address is numbered 1.
  EXPECT_TRUE(contains(log, "市场要求验证（第1次），3 秒后重试："));
  EXPECT_FALSE(contains(log, kPageBlockedGivenUp));
  EXPECT_FALSE(contains(log, "页面读取失败"));
  EXPECT_FALSE(contains(log, "未识别到宝贝"));
  const test::MarketStats stats = walled.stats();
  ASSERT_TRUE(stats.valid());
  // Shows that the crawl did meet the wall; otherwise collecting every offer would say nothing
  // about waiting it out.
  EXPECT_GT(stats.number("verification_pages"), 0);
}

} // namespace
} // namespace kestrani
