// Shop listing pages against the collector's patterns, searched with PCRE2
// directly (case-less, dot matches line breaks), and the intake's markers.
#include "core/codepage.h"
#include "core/digest.h"
#include "core/text.h"
#include "market/http_client.h"
#include "support/market_process.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <gtest/gtest.h>
#include <pcre2.h>

#include <memory>
#include <string>
#include <vector>

namespace kestrani::test {
namespace {

struct Match {
  std::string group1;
  std::string group2;
};

// Collects the matches from left to right, each search starting where the last match ended. A
// pattern that does not compile fails the test and gives no matches.
std::vector<Match> search_all(const std::string& pattern, const std::string& subject) {
  int error = 0;
  PCRE2_SIZE offset = 0;
  const std::unique_ptr<pcre2_code, void (*)(pcre2_code*)> code(
      pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                    PCRE2_CASELESS | PCRE2_DOTALL | PCRE2_UTF, &error, &offset, nullptr),
      pcre2_code_free);
  EXPECT_TRUE(code) << pattern;
  if (!code)
    return {};
  const std::unique_ptr<pcre2_match_data, void (*)(pcre2_match_data*)> data(
      pcre2_match_data_create_from_pattern(code.get(), nullptr), pcre2_match_data_free);
  std::vector<Match> matches;
  PCRE2_SIZE start = 0;
  while (start <= subject.size()) {
    const int rc = pcre2_match(code.get(), reinterpret_cast<PCRE2_SPTR>(subject.data()),
                               subject.size(), start, 0, data.get(), nullptr);
    // A negative value covers both no match and an error; either ends the search with what was
    // found so far.
    if (rc < 0)
      break;
    const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(data.get());
    // rc is the highest group that matched plus one, so later groups are not read. The vector
    // holds a start and an end for each group: group 1 is at ov[2] and ov[3].
    auto group = [&](int n) {
      return n < rc && ov[2 * n] != PCRE2_UNSET
                 ? subject.substr(ov[2 * n], ov[2 * n + 1] - ov[2 * n])
                 : std::string();
    };
    matches.push_back({group(1), group(2)});
    // After an empty match the start moves one further, otherwise the same place would match again
    // for ever.
    start = ov[1] > ov[0] ? ov[1] : ov[1] + 1;
  }
  return matches;
}

// The order of the two item groups differs between layouts, which recognise sorts out. price is a
// separate pattern, so prices are paired with items by position.
struct Layout {
  const char* style;
  const char* item;
  const char* price;
};

// The collector's four layouts, in the order it tries them.
const Layout kLayouts[] = {
    {"普通", "<div class=\"image\">\n\t<a href=\"(.*?)\" title=\"(.*?)\" target=\"_blank\">\n\t\t<",
     "\">&yen;</span>\n        \t<em>(.*?)</em>"},
    {"旺铺", "<a class=\"item-name\" href=\".*?id=(.*?)\" target=\"_blank\">(.*?)</a>",
     "<span class=\"c-price\">(.*?)</span>"},
    {"店铺街", "<a title=\"(.*?)\"  href=\".*?id=(.*?)\" target=\"_blank\">",
     "<strong>(.*?) 元</strong>"},
    {"新天猫", "<a class=\"item-name\" .*? href=\".*?id=(.*?)\" target=\"_blank\">(.*?)</a>",
     "<span class=\"c-price\">(.*?)</span>"},
};

struct Row {
  std::string id;
  std::string title;
  std::string price;
};

// layout stays -1 when no item pattern matches. item_matches also counts entries without an offer
// id, so it can exceed rows.size().
struct Recognised {
  int layout = -1;
  int item_matches = 0;
  std::vector<Row> rows; // rows with an offer id
};

// What the collector makes of a page: the first layout whose item pattern
// matches, its matches, and the rows whose offer id is not empty.
Recognised recognise(const std::string& page) {
  Recognised result;
  // The order matters: 新天猫 allows anything, line breaks included, between the class and a later
  // href, so it could also match a 旺铺 page. 旺铺 needs href directly after the class and is tried
  // first.
  for (int l = 0; l < 4; ++l) {
    const auto items = search_all(kLayouts[l].item, page);
    if (items.empty())
      continue;
    const auto prices = search_all(kLayouts[l].price, page);
    result.layout = l;
    result.item_matches = static_cast<int>(items.size());
    for (size_t i = 0; i < items.size(); ++i) {
      Row row;
      switch (l) {
      case 0:
        // Here the group is the whole address, from which offer/520101000001.html gives
        // 520101000001.
        row.id = find_between(items[i].group1, "offer/", ".html");
        row.title = items[i].group2;
        break;
      case 1:
        row.id = items[i].group1;
        row.title = items[i].group2;
        break;
      case 2:
        row.id = items[i].group2;
        row.title = items[i].group1;
        break;
      default:
        // The group runs to the closing quote, so parameters after the id come with it and are cut
        // off at the first &.
        row.id = text_before_first(items[i].group1, "&");
        row.title = items[i].group2;
      }
      // Paired by index over the item matches before entries without an id are dropped; dropping
      // them first would shift the prices against the rows. When there are too few prices, the
      // remaining rows get an empty one.
      row.price = i < prices.size() ? prices[i].group1 : "";
      if (!row.id.empty())
        result.rows.push_back(row);
    }
    break;
  }
  return result;
}

// Pages arrive in GBK and are converted because the patterns and markers here are UTF-8 text, and
// PCRE2_UTF expects UTF-8.
std::string page_text(const std::string& url) {
  const auto result = http_get(url);
  EXPECT_EQ(result.status, 200) << url;
  return gbk_to_utf8(result.body);
}

// One simulator process serves the whole suite; the tests just fetch pages from it, and their
// counts rest on the 60 offers a shop it is started with.
class ListingPagesTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    market_ = std::make_unique<MarketProcess>(std::vector<std::string>{"--offers-per-shop", "60"});
  }
  static void TearDownTestSuite() { market_.reset(); }
  static std::unique_ptr<MarketProcess> market_;
};
std::unique_ptr<MarketProcess> ListingPagesTest::market_;

// Kept in the order of kLayouts: the index is compared with the recognised layout, and index + 1
// is the shop number in ids and title codes.
const char* const kShops[] = {"putong", "wangpu", "jie", "tmall"};

TEST_F(ListingPagesTest, EveryLayoutMatchesItsOwnPatternsOnEveryShopPage) {
  ASSERT_TRUE(market_->running());
  for (int shop = 0; shop < 4; ++shop) {
    const std::string base = market_->host_url(std::string(kShops[shop]) + ".shop.localhost");
    // 60 offers, 24 a page; the first page adds two entries without an offer.
    const struct {
      std::string url;
      int items;
      int rows;
      int first_offer;
    } pages[] = {{base + "/page/offerlist.htm", 26, 24, 1},
                 {base + "/page/offerlist.htm?&pageNum=2", 24, 24, 25},
                 {base + "/page/offerlist.htm?&pageNum=3", 12, 12, 49},
                 {base + "/page/offerlist.htm?&pageNum=4", 0, 0, 0}};
    // 60 = 24 + 24 + 12, so the pages start at offers 1, 25 and 49, and page 4 is empty and
    // matches no layout.
    for (const auto& page : pages) {
      SCOPED_TRACE(page.url);
      const auto seen = recognise(page_text(page.url));
      if (page.items == 0) {
        EXPECT_EQ(seen.layout, -1);
        continue;
      }
      EXPECT_EQ(seen.layout, shop) << "recognised as " << kLayouts[shop].style;
      EXPECT_EQ(seen.item_matches, page.items);
      ASSERT_EQ(static_cast<int>(seen.rows.size()), page.rows);
      for (int i = 0; i < page.rows; ++i) {
        // For jie, index 2, the second page starts at 520100000000 + 3 * 1000000 + 25 =
        // 520103000025.
        const std::string id =
            std::to_string(520100000000LL + (shop + 1) * 1000000LL + page.first_offer + i);
        EXPECT_EQ(seen.rows[static_cast<size_t>(i)].id, id);
        EXPECT_NE(
            seen.rows[static_cast<size_t>(i)].title.find("KS" + std::to_string(shop + 1) + "-"),
            std::string::npos);
        EXPECT_NE(decimal_value(seen.rows[static_cast<size_t>(i)].price), 0.0);
      }
    }
  }
}

TEST_F(ListingPagesTest, ListedPricesAndTitlesAreTheOffersOwn) {
  // The price of a listing row is the offer page's price, the title its title.
  const std::string base = market_->host_url("jie.shop.localhost");
  const auto seen = recognise(page_text(base + "/page/offerlist.htm"));
  ASSERT_FALSE(seen.rows.empty());
  const auto offer =
      page_text(market_->host_url("detail.localhost") + "/offer/" + seen.rows[4].id + ".html");
  // The tag may be written in either form; the one not present gives an empty string, so the two
  // joined are the title.
  EXPECT_EQ(find_between(offer, "<title>", "</title>") +
                find_between(offer, "<title >", "</title>"),
            seen.rows[4].title);
  // The "<" after the price keeps a price such as 1.5 from matching 1.50.
  EXPECT_NE(offer.find("&yen;" + seen.rows[4].price + "<"), std::string::npos);
}

TEST_F(ListingPagesTest, ShopPagesCarryCountAndPageMarkersInBothForms) {
  for (int shop = 0; shop < 4; ++shop) {
    SCOPED_TRACE(kShops[shop]);
    const auto page = page_text(market_->host_url(std::string(kShops[shop]) + ".shop.localhost") +
                                "/page/offerlist.htm");
    EXPECT_EQ(trim(find_between(page, "offer-count\">", "</em>条")), "60");
    const auto em = find_between(page, "<em class=\"page-count\">", "</em>页");
    const auto b = find_between(page, "<b class=\"ui-page-s-len\">", "</b>");
    // 普通 and 旺铺 write the em form, 店铺街 and 新天猫 the b form.
    EXPECT_EQ(em, shop < 2 ? "3" : "");
    EXPECT_EQ(b, shop < 2 ? "" : "3");
  }
}

TEST_F(ListingPagesTest, CategoryListingsInEveryAddressForm) {
  const std::string base = market_->host_url("putong.shop.localhost");
  // Category 1 holds 40 offers (two pages), 2 holds 20 (one page, no page
  // count), 3 none (search count 0).
  const struct {
    // scid=8011, catId=9011 and the two path forms lead to the same 40 offers: 24 on page 1 and 16
    // on page 2, while count stays the total. One address has &pageNum without a "?" and must
    // still turn the page. An unknown id gives an empty result, not an error status. Keywords
    // ignore case, as ks1-01 shows.
    std::string url;
    std::string count;
    std::string pages;
    int rows;
  } cases[] = {
      {base + "/search.htm?search=y&scid=8011&viewType=grid", "40", "2", 24},
      {base + "/search.htm?&search=y&scid=8011&viewType=grid&orderType=_hotsell&pageNum=2", "40",
       "2", 16},
      {base + "/search.htm?&search=y&catId=9011&viewType=grid&orderType=_hotsell&pageNum=1", "40",
       "2", 24},
      {base + "/page/category-9011.htm", "40", "2", 24},
      {base + "/page/offerlist_9011.htm?sortType=timeup", "40", "2", 24},
      {base + "/page/offerlist_9011.htm?sortType=timeup&pageNum=2", "40", "2", 16},
      {base + "/page/offerlist_9011.htm&pageNum=2", "40", "2", 16},
      {base + "/search.htm?search=y&scid=8012&viewType=grid", "20", "", 20},
      {base + "/page/category-9012.htm", "20", "", 20},
      {base + "/search.htm?search=y&scid=8013&viewType=grid", "0", "", 0},
      {base + "/search.htm?search=y&scid=1&viewType=grid", "0", "", 0},
      {base + "/page/offerlist.htm?keywords=KS1-00", "9", "", 9},
      {base + "/page/offerlist.htm?keywords=ks1-01&pageNum=1", "10", "", 10},
      {base + "/page/offerlist.htm?keywords=nothing-like-this", "0", "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    const auto page = page_text(c.url);
    // A category or search page leaves out the shop's offer count and carries the search count
    // instead, so the two kinds of page can be told apart.
    EXPECT_EQ(find_between(page, "offer-count\">", "</em>条"), "");
    EXPECT_EQ(trim(find_between(page, "共搜索到<em>", "</span></em>个符合条件的产品")), c.count);
    EXPECT_EQ(find_between(page, "<em class=\"page-count\">", "</em>页"), c.pages);
    EXPECT_EQ(static_cast<int>(recognise(page).rows.size()), c.rows);
  }
}

TEST_F(ListingPagesTest, GbkKeywordsFindChineseTitles) {
  // Every generated title ends in a "KS" code; search one whole title in GBK.
  const std::string base = market_->host_url("wangpu.shop.localhost");
  const auto first = recognise(page_text(base + "/page/offerlist.htm"));
  ASSERT_FALSE(first.rows.empty());
  const std::string title = first.rows[0].title;
  // The title is UTF-8 in memory but goes into the address as percent-encoded GBK bytes, so the
  // simulator has to decode the keyword from GBK to find it.
  const std::string url = base + "/page/offerlist.htm?keywords=" + percent_encode_gbk(title);
  const auto found = recognise(page_text(url));
  ASSERT_GE(found.rows.size(), 1u);
  EXPECT_EQ(found.rows[0].title, title);
}

} // namespace
} // namespace kestrani::test
