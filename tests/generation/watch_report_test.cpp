// The supplier watch's pieces without the network: the snapshot read from an
// answer and kept as text, the comparison, the labels and the report.
#include "generation/offer_snapshot.h"
#include "generation/watch_report.h"

#include <gtest/gtest.h>

namespace kestrani {
namespace {

// The first skuArray has two children, which become a sku each, named parent/child; the second has
// none and becomes a sku itself, with an empty price because it carries no price element. The
// subject holds < and > inside CDATA, which must stay text.
constexpr const char* kAnswer =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><rsp><Responses><Response><Result>"
    "<success>true</success><result><toReturn><offerId>1</offerId>"
    "<subject><![CDATA[韩版 <纯棉> 连衣裙]]></subject>"
    "<imageList><originalImageURI>http://img/1.jpg</originalImageURI></imageList>"
    "<imageList><originalImageURI>http://img/2.png</originalImageURI></imageList>"
    "<amountOnSale>120</amountOnSale>"
    "<retailPrice><amount>19.90</amount><currencyCode>CNY</currencyCode></retailPrice>"
    "<skuArray><fid>3216</fid><value>红色</value><children><fid>450</fid><value>S</value>"
    "<price>10.00</price><canBookCount>5</canBookCount></children><children><fid>450</fid>"
    "<value>M</value><price>11.00</price><canBookCount>0</canBookCount></children></skuArray>"
    "<skuArray><fid>3216</fid><value>蓝色</value><specId>x</specId><canBookCount>7"
    "</canBookCount></skuArray>"
    "</toReturn></result></Result></Response></Responses></rsp>";

TEST(OfferSnapshot, ReadFromAnAnswerWithoutConsumingIt) {
  XmlTree xml;
  ASSERT_TRUE(xml.load(kAnswer, true, true));
  const std::optional<OfferSnapshot> s = read_offer_snapshot(xml);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->title, "韩版 <纯棉> 连衣裙");
  EXPECT_EQ(s->price, "19.90");
  EXPECT_EQ(s->amount_on_sale, "120");
  EXPECT_EQ(s->skus, (std::vector<SkuSnapshot>{
                         {"红色/S", "10.00", "5"}, {"红色/M", "11.00", "0"}, {"蓝色", "", "7"}}));
  EXPECT_EQ(s->pictures, (std::vector<std::string>{"http://img/1.jpg", "http://img/2.png"}));
  EXPECT_EQ(read_offer_snapshot(xml), s); // nothing was consumed

  XmlTree error;
  ASSERT_TRUE(error.load("<error_response><code>404</code><error_code>OfferNotFound</error_code>"
                         "<msg>no</msg></error_response>",
                         true, true));
  // An error answer is well-formed XML but yields no snapshot, so it cannot be taken for an offer
  // with empty fields.
  EXPECT_FALSE(read_offer_snapshot(error));
}

TEST(OfferSnapshot, KeptTextComesBackAsItWasAndOtherTextIsRefused) {
  OfferSnapshot s;
  // Tab and line break also divide fields and records in the kept text, as the refused samples
  // below show, so the title must get through with them, a carriage return and a backslash
  // unharmed.
  s.title = "a\tb\nc\\d\re";
  s.price = "1.00";
  s.amount_on_sale = "";
  s.skus = {{"红\t色", "2.00", "3"}};
  s.pictures = {"http://x/1.jpg"};
  s.taken = "2026-12-16 05:30:07";
  EXPECT_EQ(decode_snapshot(encode_snapshot(s)), s);
  // An empty snapshot is valid and differs from unreadable text, which gives no snapshot at all.
  EXPECT_EQ(decode_snapshot(encode_snapshot(OfferSnapshot{})), OfferSnapshot{});
  // Refused in turn: no text, no header line, a sku record short of fields, an unknown record
  // name, and a header number other than 1.
  for (const char* bad : {"", "title\tx", "snapshot\t1\nsku\tonly two", "snapshot\t1\nwhat\tx",
                          "snapshot\t2\ntitle\tx"})
    EXPECT_FALSE(decode_snapshot(bad)) << bad;
}

// The record that the comparison and report tests start from; each call returns a fresh one, so a
// change made to one leaves the others alone.
OfferSnapshot base() {
  OfferSnapshot s;
  s.title = "标题";
  s.price = "20.00";
  s.amount_on_sale = "50";
  s.skus = {{"红色", "20.00", "5"}, {"蓝色", "20.00", "6"}};
  s.pictures = {"a.jpg", "b.jpg"};
  return s;
}

TEST(WatchCompare, EachKindOfChangeWithItsOldAndNewValues) {
  struct Case {
    const char* what;
    void (*change)(OfferSnapshot&);
    std::vector<WatchChange> expected;
  };
  // percent is measured against the old price: 20.00 to 25.00 is 5 / 20 = 25 %, and 20.00 to 19.8
  // is -1 %. Skus are matched by name, so a renamed one is reported as one gone, with an empty new
  // value, and one new, with an empty old value. The offer's stock counts as a change on reaching
  // zero: 50 to 3 reports nothing.
  const std::vector<Case> cases = {
      {"nothing", [](OfferSnapshot&) {}, {}},
      {"the time taken alone", [](OfferSnapshot& s) { s.taken = "later"; }, {}},
      {"price up",
       [](OfferSnapshot& s) { s.price = "25.00"; },
       {{WatchKind::price, "20.00", "25.00", 25.0}}},
      {"price down",
       [](OfferSnapshot& s) { s.price = "19.8"; },
       {{WatchKind::price, "20.00", "19.8", -1.0}}},
      {"a sku's stock",
       [](OfferSnapshot& s) { s.skus[1].stock = "0"; },
       {{WatchKind::sku, "蓝色 价格20.00 库存6", "蓝色 价格20.00 库存0"}}},
      {"a sku gone and one new",
       [](OfferSnapshot& s) { s.skus[0].name = "绿色"; },
       {{WatchKind::sku, "红色 价格20.00 库存5", ""},
        {WatchKind::sku, "", "绿色 价格20.00 库存5"}}},
      {"stock to zero",
       [](OfferSnapshot& s) { s.amount_on_sale = "0"; },
       {{WatchKind::stock, "50", "0"}}},
      {"stock lower but not zero", [](OfferSnapshot& s) { s.amount_on_sale = "3"; }, {}},
      {"title",
       [](OfferSnapshot& s) { s.title = "新标题"; },
       {{WatchKind::title, "标题", "新标题"}}},
      {"pictures",
       [](OfferSnapshot& s) { s.pictures.pop_back(); },
       {{WatchKind::pictures, "a.jpg b.jpg", "a.jpg"}}},
  };
  for (const Case& c : cases) {
    OfferSnapshot now = base();
    c.change(now);
    const auto changes = compare_snapshots(base(), now);
    // Stops before the loop when the counts differ, since the loop indexes both lists.
    ASSERT_EQ(changes.size(), c.expected.size()) << c.what;
    for (size_t i = 0; i < changes.size(); ++i) {
      EXPECT_EQ(changes[i].kind, c.expected[i].kind) << c.what;
      EXPECT_EQ(changes[i].old_value, c.expected[i].old_value) << c.what;
      EXPECT_EQ(changes[i].new_value, c.expected[i].new_value) << c.what;
      EXPECT_NEAR(changes[i].percent, c.expected[i].percent, 1e-9) << c.what;
    }
  }
}

TEST(WatchCompare, GoneUnansweredAndNoRecordAreToldApart) {
  WatchTarget target{"1", "宝贝", "/p.csv", "http://a", "", base()};
  EXPECT_EQ(judge_offer(target, base(), false).state, WatchOutcome::State::unchanged);
  // Without a snapshot the last argument decides: true gives gone, false gives not_answered. A
  // gone offer carries one change whose old value is the recorded title.
  const WatchOutcome gone = judge_offer(target, std::nullopt, true);
  EXPECT_EQ(gone.state, WatchOutcome::State::gone);
  ASSERT_EQ(gone.changes.size(), 1u);
  EXPECT_EQ(gone.changes[0].old_value, "标题");
  EXPECT_EQ(judge_offer(target, std::nullopt, false).state, WatchOutcome::State::not_answered);
  target.snapshot.reset();
  // With no earlier record there is nothing to compare, so even a good answer gives no_record and
  // an empty change list.
  EXPECT_EQ(judge_offer(target, base(), false).state, WatchOutcome::State::no_record);
  EXPECT_TRUE(judge_offer(target, base(), false).changes.empty());
}

TEST(WatchReport, LabelsNameTheirKindAndTheReportListsChangesByOffer) {
  for (WatchKind kind : {WatchKind::price, WatchKind::sku, WatchKind::stock, WatchKind::title,
                         WatchKind::pictures, WatchKind::gone, WatchKind::not_answered}) {
    EXPECT_EQ(watch_kind_named(watch_kind_name(kind)), kind);
    // A price label contains its percentage, so the kind cannot be read back by comparing with one
    // fixed text.
    EXPECT_EQ(watch_kind_of_label(watch_change_label({kind, "", "", -3.0})), kind);
  }
  EXPECT_EQ(watch_change_label({WatchKind::price, "", "", 12.345}), "价格上涨 12.3%");
  // The direction word carries the sign, so the number is printed without it.
  EXPECT_EQ(watch_change_label({WatchKind::price, "", "", -5.0}), "价格下降 5.0%");
  EXPECT_FALSE(watch_kind_of_label("别的"));

  OfferSnapshot priced = base();
  priced.price = "22.00";
  priced.title = "新\"标题\"";
  // The offers are given out of order: the report must list 1, 5, 9 and leave out 2, which is
  // unchanged, and 7, which has no record.
  std::vector<WatchOutcome> outcomes = {
      judge_offer({"9", "九", "/p.csv", "http://9", "", base()}, std::nullopt, true),
      judge_offer({"2", "二", "/p.csv", "http://2", "", base()}, base(), false),
      judge_offer({"1", "一", "/p.csv", "http://1", "", base()}, priced, false),
      judge_offer({"5", "五", "/p.csv", "http://5", "", base()}, std::nullopt, false),
      judge_offer({"7", "七", "/p.csv", "http://7", "", std::nullopt}, base(), false),
  };
  // The text starts with a UTF-8 byte order mark; a quote inside a field is doubled, and an offer
  // with two changes takes two rows.
  EXPECT_EQ(watch_report_text(outcomes),
            "\xEF\xBB\xBF宝贝ID,标题,变化,原值,现值,数据包,地址\r\n"
            "\"1\",\"一\",\"价格上涨 10.0%\",\"20.00\",\"22.00\",\"/p.csv\",\"http://1\"\r\n"
            "\"1\",\"一\",\"标题变化\",\"标题\",\"新\"\"标题\"\"\",\"/p.csv\",\"http://1\"\r\n"
            "\"5\",\"五\",\"未应答\",\"\",\"\",\"/p.csv\",\"http://5\"\r\n"
            "\"9\",\"九\",\"已下架\",\"标题\",\"\",\"/p.csv\",\"http://9\"\r\n");
  // watched includes offer 7, which has no record; the summary takes it off, 5 - 1 = 4 checked.
  // Offer 1 counts once under changed but under both price and title.
  const WatchCounts counts = count_outcomes(outcomes);
  EXPECT_EQ(counts.watched, 5);
  EXPECT_EQ(counts.unchanged, 1);
  EXPECT_EQ(counts.changed, 1);
  EXPECT_EQ(counts.price, 1);
  EXPECT_EQ(counts.title, 1);
  EXPECT_EQ(counts.gone, 1);
  EXPECT_EQ(counts.not_answered, 1);
  EXPECT_EQ(counts.no_record, 1);
  EXPECT_TRUE(watch_found_changes(counts));
  EXPECT_EQ(watch_summary(counts),
            "检查了 4 个宝贝：未变化 1，有变化 1（价格 1，规格 0，库存为零 0，标题 1，主图 0），"
            "已下架 1，未应答 1\n"
            "1 个宝贝生成时还没有保存货源记录，无法比较；它们下次生成后开始监控\n");
  EXPECT_FALSE(watch_found_changes(count_outcomes({outcomes[1], outcomes[3]})));
}

} // namespace
} // namespace kestrani
