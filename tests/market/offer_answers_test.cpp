// Every offer answer of the catalogue loads with the project's XmlTree the way
// the generation workers load it, and has the shape their paths walk.
#include "market/catalogue.h"
#include "market/offer_answer.h"
#include "xml/xml_tree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestrani::market {
namespace {

// Builds a catalogue, has offer_answer write the XML for its offers, loads that into an XmlTree
// and reads the fields back at paths below this root. Reading repeated elements uses the tree up:
// the first one is read and deleted until none is left, so a list can be walked once per loaded
// tree. Many expectations are tied to particular offers, named by ids from 600000000001 on, whose
// titles, encodings and prices cover the special cases; changing those catalogue entries means
// changing the tests.
constexpr const char* kRoot = "rsp/Responses/Response/Result/result/toReturn/";

std::string path(const std::string& tail) {
  return kRoot + tail;
}

XmlTree load_answer(const Catalogue& catalogue, const Offer& offer) {
  XmlTree tree;
  const auto answer = offer_answer(catalogue, offer, offer_fields());
  // A failed load is recorded with the offer's id, but the tree is still returned and the caller's
  // checks go on.
  EXPECT_TRUE(tree.load(answer.body, true, true)) << offer.id;
  return tree;
}

// Reads a repeated element's child, deleting as the workers do, until it is gone.
std::vector<std::string> walk(XmlTree& tree, const std::string& element, const std::string& child) {
  std::vector<std::string> texts;
  // The path names the first element of that name, so deleting it moves the next one into its
  // place. Without the deletion the loop would read the same element forever. One text is added
  // per element, so the size of the result is the number of elements.
  while (tree.child_count(path(element)) > 0) {
    texts.push_back(tree.get_text(path(element + "/" + child)));
    tree.delete_node(path(element));
  }
  return texts;
}

class OfferAnswersTest : public ::testing::Test {
protected:
  // Built anew for each test with the default settings, and so with the same seed.
  Catalogue catalogue_{CatalogueSettings{}};
  const Offer& offer(const std::string& id) {
    const Offer* found = catalogue_.find_offer(id);
    EXPECT_NE(found, nullptr) << id;
    // An unknown id fails the test but falls back on the first offer, so the returned reference is
    // valid as long as the fixture lives.
    return found != nullptr ? *found : catalogue_.offers().front();
  }
};

TEST_F(OfferAnswersTest, EveryOfferLoadsWithItsSubjectAndNoMsg) {
  // Keeps the loop from passing on an empty or nearly empty catalogue.
  ASSERT_GT(catalogue_.offers().size(), 200u);
  for (const auto& o : catalogue_.offers()) {
    SCOPED_TRACE(o.id);
    XmlTree tree = load_answer(catalogue_, o);
    EXPECT_EQ(tree.get_text("@1/msg"), "");
    EXPECT_EQ(tree.get_text(path("offerId")), o.id);
    const std::string subject = tree.get_text(path("subject"));
    // The tree hands text back as it was written and resolves no entities: a title in CDATA comes
    // back plain, any other one still escaped.
    EXPECT_EQ(subject, o.title_in_cdata ? o.title : xml_escape(o.title));
    // Compares the addresses and their order, while for the price ranges only the number is
    // checked.
    EXPECT_EQ(walk(tree, "imageList", "originalImageURI"), o.images);
    EXPECT_EQ(walk(tree, "priceRanges", "range").size(), o.price_ranges.size());
  }
}

TEST_F(OfferAnswersTest, AnswerEncodingsAreMixed) {
  // One counter per encoding, indexed by its number.
  int kinds[3] = {0, 0, 0};
  for (const auto& o : catalogue_.offers())
    ++kinds[static_cast<int>(o.encoding)];
  for (int count : kinds)
    EXPECT_GT(count, 10);
  const auto gbk = offer_answer(catalogue_, offer("600000000002"), offer_fields());
  // Searching backwards from position 0 can match only at the very start, so this tests the
  // prefix.
  EXPECT_EQ(gbk.body.rfind("<?xml version=\"1.0\" encoding=\"gb2312\"?>", 0), 0u);
  const auto bare = offer_answer(catalogue_, offer("600000000003"), offer_fields());
  EXPECT_EQ(bare.body.rfind("<rsp>", 0), 0u);
  // The GBK answer still reads as the same Chinese text once loaded.
  XmlTree tree = load_answer(catalogue_, offer("600000000002"));
  EXPECT_EQ(tree.get_text(path("subject")), "纯棉碎花连衣裙 夏季新款");
  EXPECT_EQ(tree.get_text(path("unit")), "件");
}

TEST_F(OfferAnswersTest, DescriptionsComeAsCdataOrEntityEscaped) {
  XmlTree cdata = load_answer(catalogue_, offer("600000000001"));
  // In CDATA the markup stands as it is, so real tags are found in the text.
  const std::string raw = cdata.get_text(path("details"));
  EXPECT_NE(raw.find("<p><img src=\"http://img.taobao.localhost:18688/imgextra/i1/"
                     "600000000001_d1.jpg\""),
            std::string::npos);
  EXPECT_NE(raw.find("品质保证, "), std::string::npos);

  XmlTree escaped = load_answer(catalogue_, offer("600000000004"));
  const std::string text = escaped.get_text(path("details"));
  // The tags are escaped once, and entities that were already in the HTML a second time: &nbsp;
  // arrives as &amp;nbsp;. As the tree leaves both alone, no bare < may remain.
  for (const char* piece : {"&lt;div style=&quot;color:#333&quot;&gt;", "&amp;nbsp;", "&amp;ldquo;",
                            "&amp;rdquo;", "&amp;hellip;", "&amp;mdash;",
                            "background=&quot;http://img.cn.localhost:18688/imgextra/i3/",
                            "&quot;尺寸&quot;", "\r\n", "限量, 包邮"})
    EXPECT_NE(text.find(piece), std::string::npos) << piece;
  EXPECT_EQ(text.find('<'), std::string::npos);
}

TEST_F(OfferAnswersTest, SpecialTitlesStandAsTheCleaningExpectsThem) {
  // This title comes back with its entities in place, the next one with bare angle brackets,
  // quotes and ampersand.
  EXPECT_EQ(load_answer(catalogue_, offer("600000000005")).get_text(path("subject")),
            "Chef&apos;s 不锈钢锅&amp;盖|2L*3件套?");
  EXPECT_EQ(load_answer(catalogue_, offer("600000000006")).get_text(path("subject")),
            "复古台灯 <北欧风> \"Nordic\" 款&灯罩?");
}

TEST_F(OfferAnswersTest, SkuEntriesOfOneAndTwoLevelsWithMissingPrices) {
  XmlTree tree = load_answer(catalogue_, offer("600000000007"));
  // The flags tell a missing element from an empty one, because get_text gives an empty string for
  // both.
  struct Seen {
    std::string value, price, retail;
    bool has_price, has_retail;
  };
  std::vector<Seen> one_level;
  std::vector<Seen> children;
  while (tree.child_count(path("skuArray")) > 0) {
    // The inner level is read and removed first, then the entry's own values, and only then the
    // entry itself, which brings up the next one.
    while (tree.child_count(path("skuArray/children")) > 0) {
      children.push_back({tree.get_text(path("skuArray/children/value")),
                          tree.get_text(path("skuArray/children/price")),
                          tree.get_text(path("skuArray/children/retailPrice")),
                          tree.resolve(path("skuArray/children/price")) > 0,
                          tree.resolve(path("skuArray/children/retailPrice")) > 0});
      tree.delete_node(path("skuArray/children"));
    }
    while (!tree.get_text(path("skuArray/saleCount")).empty()) {
      one_level.push_back(
          {tree.get_text(path("skuArray/value")), tree.get_text(path("skuArray/price")),
           tree.get_text(path("skuArray/retailPrice")), tree.resolve(path("skuArray/price")) > 0,
           tree.resolve(path("skuArray/retailPrice")) > 0});
      // A saleCount directly under the entry marks a single level. Removing it ends the loop,
      // which would otherwise read the same entry again.
      tree.delete_node(path("skuArray/saleCount"));
    }
    tree.delete_node(path("skuArray"));
  }
  // The three entries are one without any price, one with an empty price and a retail price of
  // 19.00, and one with a price of 15.00 and no retail price. The size is asserted because the
  // checks below index into the list.
  ASSERT_EQ(one_level.size(), 3u);
  EXPECT_FALSE(one_level[0].has_price);
  EXPECT_FALSE(one_level[0].has_retail);
  EXPECT_TRUE(one_level[1].has_price);
  EXPECT_EQ(one_level[1].price, "");
  EXPECT_EQ(one_level[1].retail, "19.00");
  EXPECT_EQ(one_level[2].price, "15.00");
  EXPECT_FALSE(one_level[2].has_retail);
  ASSERT_EQ(children.size(), 1u);
  EXPECT_FALSE(children[0].has_price);
  EXPECT_EQ(children[0].retail, "21.00");
  // A range with neither "-" nor "≥" is there too.
  EXPECT_EQ(walk(tree, "priceRanges", "range"),
            (std::vector<std::string>{"1-49", "≥50", "1000以上"}));
}

TEST_F(OfferAnswersTest, SkuPicturesAreNamedByValue) {
  XmlTree tree = load_answer(catalogue_, offer("600000000001"));
  std::vector<std::string> names, pictures;
  while (tree.child_count(path("skuPics/3216")) > 0) {
    std::vector<std::string> children;
    // @1 selects the first child by position. It is needed below the entry, where the element's
    // name is itself the value, such as 黑色, and cannot be known beforehand.
    tree.child_names(path("skuPics/@1"), children);
    names.push_back(children.empty() ? "" : children.front());
    pictures.push_back(tree.get_text(path("skuPics/@1/@1")));
    tree.delete_node(path("skuPics/3216"));
  }
  EXPECT_EQ(names, (std::vector<std::string>{"黑色", "白色"}));
  ASSERT_EQ(pictures.size(), 2u);
  EXPECT_EQ(pictures[0], "http://cbu.localhost:18688/img/ibank/sku/600000000001_1.jpg");
}

TEST_F(OfferAnswersTest, OfferWithoutPictures) {
  XmlTree tree = load_answer(catalogue_, offer("600000000008"));
  EXPECT_EQ(tree.child_count(path("imageList")), 0);
  EXPECT_EQ(tree.get_text(path("details")).find("<img"), std::string::npos);
  // resolve gives -1 for a path that does not exist, so the element is absent and not just empty.
  EXPECT_EQ(tree.resolve(path("skuPics")), -1);
}

TEST_F(OfferAnswersTest, OnlyRequestedFieldsAreWritten) {
  XmlTree tree;
  ASSERT_TRUE(tree.load(offer_answer(catalogue_, offer("600000000001"), {"subject", "amount"}).body,
                        true, true));
  std::vector<std::string> names;
  tree.child_names(kRoot, names);
  // The comparison covers the order of the fields as well as their names.
  EXPECT_EQ(names, (std::vector<std::string>{"subject", "amount"}));
}

TEST_F(OfferAnswersTest, ErrorAnswerHasMsgUnderTheRoot) {
  XmlTree tree;
  ASSERT_TRUE(tree.load(error_answer(401, "gw.SignatureInvalid", "签名错误").body, true, true));
  // The message stands directly under the root element, outside the path where offers have their
  // fields, so one look at it tells an error from an offer.
  EXPECT_EQ(tree.get_text("@1/msg"), "签名错误");
}

TEST(OfferAnswersDeterminism, SameSeedSameBytesOtherSeedOtherOffers) {
  // Two catalogues built separately from equal settings, so equal bytes cannot come from a shared
  // object.
  const Catalogue a{CatalogueSettings{}}, b{CatalogueSettings{}};
  CatalogueSettings other_settings;
  other_settings.seed = 7;
  const Catalogue other{other_settings};
  // The seed changes what the offers contain, not how many there are; the loop relies on this when
  // it pairs them by index.
  ASSERT_EQ(a.offers().size(), other.offers().size());
  int differing = 0;
  for (size_t i = 0; i < a.offers().size(); ++i) {
    const auto first = offer_answer(a, a.offers()[i], offer_fields()).body;
    EXPECT_EQ(first, offer_answer(b, b.offers()[i], offer_fields()).body);
    // The comparison adds 1 for each offer whose answer changes with the seed.
    differing += first != offer_answer(other, other.offers()[i], offer_fields()).body;
  }
  // Only the fixed offers stay the same under another seed.
  EXPECT_EQ(differing, static_cast<int>(a.offers().size()) - 15);
}

} // namespace
} // namespace kestrani::market
