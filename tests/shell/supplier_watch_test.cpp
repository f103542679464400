// The watch page's rules without a window: the table's order and filter, and
// which offers go back into the item list.
#include "shell/supplier_watch.h"

#include <gtest/gtest.h>

namespace kestrani {
namespace {

// The title and the amount are the same by default, so two snapshots differ only in what a test
// changes on purpose.
OfferSnapshot snapshot(const std::string& price, const std::string& title = "旧标题") {
  OfferSnapshot s;
  s.title = title;
  s.price = price;
  s.amount_on_sale = "10";
  return s;
}

// Runs the real judgement on one offer. Without a new snapshot, the flag decides between gone and
// not answered.
WatchOutcome outcome(const std::string& id, const OfferSnapshot& before,
                     const std::optional<OfferSnapshot>& now, bool gone = false) {
  return judge_offer(WatchTarget{id, "宝贝" + id, "/p.csv", "http://a/" + id, "", before}, now,
                     gone);
}

std::vector<std::string> ids_and_kinds(const std::vector<WatchTableRow>& rows) {
  std::vector<std::string> out;
  for (const auto& row : rows)
    out.push_back(row.offer_id + ":" + std::string(watch_kind_name(row.kind)));
  return out;
}

// Price rows are ordered by the size of the change without its sign: 20, 10, then 5 percent. Offer
// 2 changed twice and gets two rows, while the unchanged offer 6 gets none.
TEST(SupplierWatchTable, PriceChangesFirstByTheirSizeThenTheRestByOffer) {
  const std::vector<WatchOutcome> outcomes = {
      outcome("1", snapshot("10.00"), snapshot("10.50")),          // +5 %
      outcome("2", snapshot("10.00"), snapshot("8.00", "新标题")), // -20 % and a title
      outcome("3", snapshot("10.00"), std::nullopt, true),         // gone
      outcome("4", snapshot("10.00"), snapshot("11.00")),          // +10 %
      outcome("5", snapshot("10.00"), std::nullopt),               // not answered
      outcome("6", snapshot("10.00"), snapshot("10.00")),          // unchanged
  };
  EXPECT_EQ(ids_and_kinds(watch_table_rows(outcomes)),
            (std::vector<std::string>{"2:price", "4:price", "1:price", "2:title", "3:gone",
                                      "5:not_answered"}));
  EXPECT_EQ(ids_and_kinds(watch_table_rows(outcomes, WatchKind::gone)),
            std::vector<std::string>{"3:gone"});
  EXPECT_TRUE(watch_table_rows(outcomes, WatchKind::sku).empty());
  const auto rows = watch_table_rows(outcomes, WatchKind::price);
  ASSERT_EQ(rows.size(), 3u);
  // From 10.00 to 8.00 is a fall of 2.00, or 20.0 percent. The direction is in the words, so the
  // number has no sign.
  EXPECT_EQ(rows[0].what, "价格下降 20.0%");
  EXPECT_EQ(rows[0].old_value, "10.00");
  EXPECT_EQ(rows[0].new_value, "8.00");
  EXPECT_EQ(rows[0].address, "http://a/2");

  // Only the changed offers go back into the list, as they are now.
  const std::vector<ItemRow> list = changed_offer_rows(outcomes);
  // Offers 1, 2 and 4 remain. Gone and unanswered offers have no current data to put back, and
  // offer 2 is listed once despite its two rows.
  ASSERT_EQ(list.size(), 3u);
  // Second place shows that the list does not follow the table, where offer 2 comes first.
  EXPECT_EQ(list[1].offer_id, "2");
  EXPECT_EQ(list[1].title, "新标题");
  EXPECT_EQ(list[1].price, "8.00");
  EXPECT_EQ(list[1].address, "http://a/2");
}

} // namespace
} // namespace kestrani
