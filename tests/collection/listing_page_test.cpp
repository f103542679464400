#include "collection/listing_page.h"
#include "collection/page_text.h"
#include "core/file_io.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace kestrani {
namespace {

constexpr const char* kItemHost = "item.taobao.localhost:18688";

std::string fixture_page(const std::string& name) {
  Bytes bytes;
  EXPECT_TRUE(read_file(test::fixture_path("collection/" + name), bytes)) << name;
  return decode_page_bytes(bytes);
}

std::string item_address(const std::string& id) {
  return std::string("http://") + kItemHost + "/item.htm?id=" + id;
}

struct LayoutCase {
  const char* fixture;
  PageStyle style;
  const char* style_name;
  std::vector<ListedOffer> offers;
};

void PrintTo(const LayoutCase& c, std::ostream* out) {
  *out << c.fixture;
}

class ListingPageLayoutTest : public testing::TestWithParam<LayoutCase> {};

TEST_P(ListingPageLayoutTest, ReadsEveryOfferOfTheLayoutInPageOrder) {
  const LayoutCase& c = GetParam();
  const ListingPage page = read_listing_page(fixture_page(c.fixture), kItemHost);
  EXPECT_EQ(page.style, c.style);
  EXPECT_EQ(page_style_name(page.style), c.style_name);
  EXPECT_EQ(page.offers, c.offers);
}

INSTANTIATE_TEST_SUITE_P(
    FourLayouts, ListingPageLayoutTest,
    testing::Values(
        // GBK page; the middle link has no offer/…html part, so it is skipped and
        // the third item keeps the third price (prices pair by position).
        LayoutCase{
            "plain_gbk.html",
            PageStyle::Plain,
            "普通",
            {{"女装 连衣裙 A款", "12.50", "http://detail.localhost:18688/offer/1001.html", "1001"},
             {"男装 衬衫", "99", "http://detail.localhost:18688/offer/1003.html", "1003"}}},
        // Upper-case tags and attributes; one price fewer than items.
        LayoutCase{"wangpu_upper.html",
                   PageStyle::Wangpu,
                   "旺铺",
                   {{"旺铺 宝贝一", "15.00", item_address("2001"), "2001"},
                    {"旺铺 宝贝二", "16.00", item_address("2002"), "2002"},
                    {"旺铺 宝贝三", "", item_address("2003"), "2003"}}},
        // Title from the title attribute, id from the group after "id=".
        LayoutCase{"shop_street.html",
                   PageStyle::ShopStreet,
                   "店铺街",
                   {{"店铺街 宝贝一", "5.00", item_address("3001"), "3001"},
                    {"店铺街 宝贝二", "6.50", item_address("3002"), "3002"}}},
        // An id without a following "&" is not taken.
        LayoutCase{"new_tmall.html",
                   PageStyle::NewTmall,
                   "新天猫",
                   {{"天猫 宝贝一", "120.00", item_address("4001"), "4001"},
                    {"天猫 宝贝三", "140.00", item_address("4003"), "4003"}}}),
    [](const testing::TestParamInfo<LayoutCase>& info) {
      std::string name = info.param.fixture;
      return name.substr(0, name.find('.'));
    });

TEST(ListingPageTest, UnknownLayoutAndEmptyPageGiveNoOffers) {
  for (const char* page : {"", "<html><body><div class=\"image\"><a href=\"x\">x</a></div></body>",
                           "\xff\xfe garbage \x01"}) {
    const ListingPage result = read_listing_page(page, kItemHost);
    EXPECT_EQ(result.style, PageStyle::None);
    EXPECT_TRUE(result.offers.empty());
  }
}

TEST(ListingPageTest, FirstMatchingLayoutWinsOverLaterOnes) {
  // A page with both a 旺铺 link and a 店铺街 link is read as 旺铺 only.
  const std::string page = "<a title=\"街\"  href=\"/item.htm?id=9\" target=\"_blank\">"
                           "<a class=\"item-name\" href=\"/item.htm?id=7\" target=\"_blank\">铺</a>"
                           "<strong>1 元</strong>";
  const ListingPage result = read_listing_page(page, kItemHost);
  EXPECT_EQ(result.style, PageStyle::Wangpu);
  ASSERT_EQ(result.offers.size(), 1u);
  EXPECT_EQ(result.offers[0].offer_id, "7");
  EXPECT_EQ(result.offers[0].price, "");
}

TEST(PageTextTest, DecodesGbkAndDeclaredUtf8PagesAndTurnsZeroBytesIntoSpaces) {
  const Bytes gbk_title = "\xc4\xfe\xca\xbd"; // 宁式 in GBK
  struct Case {
    std::string bytes;
    std::string text;
  } cases[] = {
      {"<title>" + gbk_title + "</title>", "<title>宁式</title>"},
      {std::string("a\0b", 3), "a b"},
      {"<meta charset=\"UTF-8\"><p>宁式</p>", "<meta charset=\"UTF-8\"><p>宁式</p>"},
      {"<meta content='text/html; charset=utf-8'>\xff",
       "<meta content='text/html; charset=utf-8'>\xef\xbf\xbd"},
      // A charset named only in the body does not count.
      {"<head></head><p>charset=utf-8 " + gbk_title + "</p>",
       "<head></head><p>charset=utf-8 宁式</p>"},
      {"<meta charset=gbk>" + gbk_title, "<meta charset=gbk>宁式"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(decode_page_bytes(c.bytes), c.text) << c.bytes;
}

} // namespace
} // namespace kestrani
