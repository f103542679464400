/*
 * Loads stored answers from fixture files and reads them by path. The offer test runs once for
 * each of two encodings with the same expected text, so decoding must bring both to the same
 * UTF-8. Repeated elements are walked by reading the first, deleting it and counting again, which
 * uses up the tree.
 */
#include "xml/xml_tree.h"

#include "core/file_io.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace kestrani {
namespace {

constexpr std::string_view kOffer = "rsp/Responses/Response/Result/result/toReturn/";

std::string at(std::string_view path) {
  return std::string(kOffer) + std::string(path);
}

// A failed read or load marks the test as failed but still returns the tree, as the ASSERT macros
// cannot be used in a function that returns a value.
XmlTree load_fixture(const std::string& name) {
  Bytes data;
  EXPECT_TRUE(read_file(test::fixture_path("xml/" + name), data)) << name;
  XmlTree tree;
  EXPECT_TRUE(tree.load(data, true, true)) << name;
  return tree;
}

// The reads of an offer answer the way the generation run makes them, over
// the same answer in both encodings.
class OfferAnswer : public ::testing::TestWithParam<const char*> {};

TEST_P(OfferAnswer, ReadsFieldsAndWalksRepeatedElements) {
  XmlTree tree = load_fixture(GetParam());
  EXPECT_EQ(tree.get_text("@1/msg"), ""); // not an error answer
  EXPECT_EQ(tree.get_text(at("subject")), "夏季新款 &amp; 女装*连衣裙|韩版");
  EXPECT_EQ(tree.get_text(at("retailPrice/amount")), "39.00");
  EXPECT_EQ(tree.get_text(at("details")),
            "<p><img src=\"http://img.localhost/d/1.jpg\"/>面料说明</p>");

  std::string features;
  // The path means the first element of that name still there, so each deletion brings up the
  // next, and a missing path counts 0 and ends the loop. Asserting the deletion matters: if it
  // failed, the loop would not end.
  while (tree.child_count(at("productFeatureList")) > 0) {
    features += tree.get_text(at("productFeatureList/fid")) + "=" +
                tree.get_text(at("productFeatureList/value")) + ";";
    ASSERT_TRUE(tree.delete_node(at("productFeatureList")));
  }
  EXPECT_EQ(features, "2176=棉;1398=红色;100=均码;");

  std::string prices;
  while (tree.child_count(at("priceRanges")) > 0) {
    prices +=
        tree.get_text(at("priceRanges/range")) + "," + tree.get_text(at("priceRanges/price")) + ";";
    ASSERT_TRUE(tree.delete_node(at("priceRanges")));
  }
  EXPECT_EQ(prices, "1-99,25.00;≥100,22.50;");

  std::string pictures;
  while (tree.child_count(at("skuPics/3216")) > 0) {
    std::vector<std::string> names;
    // The colour is the name of an element, not its text, so it is read with child_names, and @1
    // then reaches that element by position.
    ASSERT_TRUE(tree.child_names(at("skuPics/@1"), names));
    pictures += names.at(0) + "=" + tree.get_text(at("skuPics/@1/@1")) + ";";
    ASSERT_TRUE(tree.delete_node(at("skuPics/3216")));
  }
  EXPECT_EQ(pictures,
            "红色=http://img.localhost/sku/red.jpg;蓝色=http://img.localhost/sku/blue.jpg;");
}

INSTANTIATE_TEST_SUITE_P(Encodings, OfferAnswer,
                         ::testing::Values("offer_answer.xml", "offer_answer_gb2312.xml"));

TEST(ErrorAnswer, MessageUnderWhateverRoot) {
  XmlTree tree = load_fixture("error_answer.xml");
  EXPECT_EQ(tree.root_name(), "error_response");
  EXPECT_EQ(tree.get_text("@1/msg"), "Signature error: sign not match");
  EXPECT_EQ(tree.get_text(at("subject")), "");
}

} // namespace
} // namespace kestrani
