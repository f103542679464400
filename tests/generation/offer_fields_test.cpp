/*
 * Checks how a parsed offer answer becomes the fields of a package row, and how titles are
 * cleaned. The fixture holds one worker: a test loads its XML tree first, and the mapping then
 * fills its row from that tree. The package type decides which fields are filled, plain values for
 * 5 and object texts with doubled quotes for 4. Rows are compared as complete stored strings,
 * closing separators included.
 */
#include "generation/offer_fields.h"

#include "core/file_io.h"
#include "support/fakes.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace kestrani {
namespace {

class OfferFieldsTest : public ::testing::Test {
protected:
  // Must run before the mapping. Fatal assertions need a function that returns void, and a failure
  // here leaves only this helper, not the test that called it.
  void load_fixture() {
    Bytes answer;
    ASSERT_TRUE(read_file(test::fixture_path("generation/offer_answer.xml"), answer));
    ASSERT_TRUE(worker.xml.load(answer, true, true));
  }

  AppState state;
  test::FixedClock clock;
  // The 7 is the total in the logged "2/7"; the 2 comes from make_worker(). Members are
  // initialised in the order they are declared, so state and clock have to stand before this line.
  RunEnvironment env{state, clock, "", 7, nullptr, {}};
  WorkerContext worker = make_worker();

  static WorkerContext make_worker() {
    WorkerContext w;
    w.worker_number = 3;
    w.item_number = 2;
    return w;
  }
};

TEST(CleanTitle, ReplacesInOrder) {
  // In the first case "&amp;", "|" and "?" each become one blank, which gives "A B C " with the
  // blank at the end kept.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"A&amp;B|C?", "A B C "},
      {"&amp;amp;", " "}, // the first replacement leaves " amp;", the second removes "amp;"
      {"Chef&apos;s 锅", "Chef's 锅"},
      {"a*b<c>d", "a b c d"},
      {"  保温杯  ", "  保温杯  "}, // not trimmed
      {"\"Nordic\"", "\"Nordic\""},
      {"", ""},
  };
  for (const auto& [subject, title] : cases)
    EXPECT_EQ(clean_title(subject), title) << subject;
}

TEST_F(OfferFieldsTest, TaobaoTypeReadsTheBasicFieldsAndLogsBothLines) {
  load_fixture();
  map_offer_fields(worker, 5, env);
  EXPECT_EQ(worker.row.title, "A B C ");
  EXPECT_EQ(worker.row.amount, "5000");
  EXPECT_EQ(worker.row.product_unit_weight, "0.35");
  EXPECT_EQ(worker.row.retail_price, "39.00");
  EXPECT_EQ(worker.row.sku_props, ";"); // an offer answer has no item skus
  // The fields that belong to type 4 stay empty for type 5.
  EXPECT_EQ(worker.row.features, "");
  EXPECT_EQ(worker.row.post_categry_id, "");
  EXPECT_EQ(worker.row.term_offer_process, "");
  EXPECT_EQ(state.log_text(), std::string(test::kFixedTimeText) +
                                  "线程：3  开始获取 第：2/7 个宝贝   基本信息！\r\n" +
                                  test::kFixedTimeText +
                                  "线程：3  获取成功 第：2/7 个宝贝   基本信息！\r\n");
}

TEST_F(OfferFieldsTest, BusinessTypeBuildsTheObjectsInStoredForm) {
  load_fixture();
  map_offer_fields(worker, 4, env);
  const OfferRow& row = worker.row;
  EXPECT_EQ(row.title, "A B C ");
  EXPECT_EQ(row.price_ranges, "1,,10.00;10,,8.00;,,7.00;");
  // The feature value's own quotes are doubled like the object's.
  EXPECT_EQ(
      row.features,
      R"({""287"":""品牌：恒源"",""1398"":""产地""义乌"""",""4341"":""1,,10.00;10,,8.00;,,7.00;"",)"
      R"(""1459"":""个"",""8021"":""39.00""})");
  // Each object is followed by a comma, the last one too, so the array ends in ",]". The prices
  // stand as bare numbers, while the names and values around them carry doubled quotes.
  EXPECT_EQ(row.sku_array,
            R"([{""specAttributes"":{""3216"":""黑色""},""specId"":""s1"",""price"":25.00,)"
            R"(""retailPrice"":39.00,""amountOnSale"":2000,""saleCount"":15},)"
            R"({""specAttributes"":{""3216"":""灰色""},""specId"":""s2"",""price"":0.0000,)"
            R"(""retailPrice"":0.0000,""amountOnSale"":300,""saleCount"":4},)"
            R"({""specAttributes"":{""3216"":""红色"",""450"":""S""},""specId"":""s3"",)"
            R"(""price"":0.0000,""retailPrice"":89.00,""amountOnSale"":100,""saleCount"":3},)"
            R"({""specAttributes"":{""3216"":""红色"",""450"":""M""},""specId"":""s4"",)"
            R"(""price"":59.00,""retailPrice"":0.0000,""amountOnSale"":80,""saleCount"":5},])");
  EXPECT_EQ(row.sku_pics, R"({""3216"":[{""黑色"":""http://cbu.localhost/1.jpg""},)"
                          R"({""白色"":""http://cbu.localhost/2.jpg""},]})");
  // Not the sum of the skus above, which would be 2000 + 300 + 100 + 80 = 2480.
  EXPECT_EQ(row.amount_on_sale, "4800");
  EXPECT_EQ(row.post_categry_id, "1032705");
  EXPECT_EQ(row.send_goods_id, "3001");
  EXPECT_EQ(row.freight_template_id, "1001");
  EXPECT_EQ(row.term_offer_process, "90");
  EXPECT_EQ(row.sku_props, "");
  EXPECT_EQ(row.retail_price, "");
}

TEST_F(OfferFieldsTest, ErrorAndEmptyAnswersLeaveSkeletons) {
  for (const char* answer :
       {"<error_response><code>1</code><msg>bad key</msg></error_response>", "", "not xml <<<"}) {
    SCOPED_TRACE(answer);
    // Starts from an empty row, so that nothing filled in by an earlier mapping can pass for a
    // result of this one.
    worker.row = OfferRow{};
    // The result is not checked, because one of the answers is not XML. The mapping has to work
    // with whatever tree is left.
    worker.xml.load(answer, true, true);
    map_offer_fields(worker, 4, env);
    EXPECT_EQ(worker.row.title, "");
    // These three keys are written even without an offer. The others in the full answer, such as
    // 287, come from its own features.
    EXPECT_EQ(worker.row.features, R"({""4341"":"""",""1459"":"""",""8021"":""""})");
    EXPECT_EQ(worker.row.sku_array, "[]");
    EXPECT_EQ(worker.row.sku_pics, R"({""3216"":[]})");
    worker.row = OfferRow{};
    worker.xml.load(answer, true, true);
    map_offer_fields(worker, 5, env);
    EXPECT_EQ(worker.row.title, "");
    EXPECT_EQ(worker.row.sku_props, ";");
  }
}

TEST_F(OfferFieldsTest, ItemSkusAreJoinedInAnswerOrder) {
  ASSERT_TRUE(worker.xml.load("<item_get_response><item><skus>"
                              "<sku><price>1</price><quantity>2</quantity><outer_id>o</outer_id>"
                              "<properties>p</properties></sku>"
                              "<sku><price>3</price><quantity>4</quantity><outer_id></outer_id>"
                              "<properties>q</properties></sku>"
                              "</skus></item></item_get_response>",
                              true, true));
  map_offer_fields(worker, 5, env);
  // Each sku becomes price, quantity, outer id and properties joined by colons and closed by a
  // semicolon, so the empty outer id leaves "4::q". One more semicolon closes the list, and it is
  // all that remains when there are no skus.
  EXPECT_EQ(worker.row.sku_props, "1:2:o:p;3:4::q;;");
}

} // namespace
} // namespace kestrani
