#include "core/app_state.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <thread>

namespace kestrani {
namespace {

TEST(AppState, ItemListOperations) {
  AppState state;
  EXPECT_EQ(state.row_count_label(), "0");
  EXPECT_EQ(state.append_row("t0", "1.5", "http://a/0", "100"), 0u);
  EXPECT_EQ(state.append_row("t1", "", "http://a/1", ""), 1u);
  EXPECT_EQ(state.append_row("t2", "", "", "102"), 2u);
  EXPECT_EQ(state.row_count(), 3u);
  EXPECT_EQ(state.row_count_label(), "3");
  EXPECT_EQ(state.cell(0, kPriceColumn), "1.5");
  EXPECT_EQ(state.cell(2, kOfferIdColumn), "102");
  EXPECT_EQ(state.cell(3, kTitleColumn), ""); // beyond the last row
  EXPECT_EQ(state.cell(0, 4), "");            // no such column
  state.delete_row(0);
  EXPECT_EQ(state.cell(0, kTitleColumn), "t1"); // rows below move up
  state.delete_row(7);                          // out of range: nothing happens
  EXPECT_EQ(state.remove_rows_without_offer_id(), 1u);
  EXPECT_EQ(state.cell(0, kTitleColumn), "t2");
  state.delete_all();
  EXPECT_EQ(state.row_count_label(), "0");
}

TEST(AppState, LogIsAppendOnlyAndAddsNoSeparator) {
  AppState state;
  std::vector<std::string> seen;
  int id = state.subscribe_log([&](const std::string& text) { seen.push_back(text); });
  state.append_log("a");
  state.append_log("b\r\n");
  state.unsubscribe(id);
  state.append_log("c");
  EXPECT_EQ(state.log_text(), "ab\r\nc");
  EXPECT_EQ(seen, (std::vector<std::string>{"a", "b\r\n"}));
}

// A program that runs for days must not keep every log byte: memory holds
// the newest part, cut at a line end, while observers still see every byte.
TEST(AppState, LogInMemoryIsBoundedAndKeepsWholeNewestLines) {
  AppState state;
  size_t seen = 0;
  state.subscribe_log([&](const std::string& text) { seen += text.size(); });
  const std::string line = std::string(97, 'x') + "\r\n"; // 99 bytes
  size_t written = 0;
  int number = 0;
  while (written < 3 * AppState::kLogKeepBytes) {
    const std::string numbered = std::to_string(++number) + line;
    state.append_log(numbered);
    written += numbered.size();
    if (number % 4096 == 0) {
      ASSERT_LE(state.log_text().size(), AppState::kLogKeepBytes);
    }
  }
  EXPECT_EQ(seen, written);
  const std::string kept = state.log_text();
  EXPECT_LE(kept.size(), AppState::kLogKeepBytes);
  EXPECT_GE(kept.size(), AppState::kLogTrimBytes - line.size());
  // Whole lines only, the newest last: the first kept line is a whole
  // numbered line, long after the first one written.
  EXPECT_TRUE(kept.ends_with(std::to_string(number) + line));
  const int first_kept = std::stoi(kept.substr(0, kept.find('x')));
  EXPECT_TRUE(kept.starts_with(std::to_string(first_kept) + line));
  EXPECT_GT(first_kept, number / 2);
}

// A program that writes its log to a file keeps none of it in memory (what
// was kept goes too); observers still see every line, and keeping can start
// again.
TEST(AppState, LogKeptOutOfMemoryStillReachesObservers) {
  AppState state;
  std::string seen;
  state.subscribe_log([&](const std::string& text) { seen += text; });
  state.append_log("kept\r\n");
  state.keep_log_in_memory(false);
  EXPECT_EQ(state.log_text(), "");
  state.append_log("not kept\r\n");
  EXPECT_EQ(state.log_text(), "");
  state.keep_log_in_memory(true);
  state.append_log("kept again\r\n");
  EXPECT_EQ(state.log_text(), "kept again\r\n");
  EXPECT_EQ(seen, "kept\r\nnot kept\r\nkept again\r\n");
}

TEST(AppState, ListObserversSeeEveryChangeInOrder) {
  AppState state;
  std::vector<std::string> seen;
  state.subscribe_list([&](const ItemListChange& change) {
    switch (change.kind) {
    case ItemListChange::Kind::Appended:
      seen.push_back("+" + std::to_string(change.row) + change.item.title);
      break;
    case ItemListChange::Kind::Deleted:
      seen.push_back("-" + std::to_string(change.row));
      break;
    case ItemListChange::Kind::Cleared:
      seen.push_back("clear");
      break;
    case ItemListChange::Kind::DeletedRows: {
      std::string rows = "-[";
      for (size_t row : change.rows)
        rows += std::to_string(row) + " ";
      seen.push_back(rows + "]");
      break;
    }
    }
  });
  state.append_row("a", "", "", "1");
  state.append_row("b", "", "", "");
  state.remove_rows_without_offer_id();
  state.replace_rows({{"c", "", "", "3"}});
  state.append_rows({{"d", "", "", "4"}, {"e", "", "", "5"}, {"f", "", "", "6"}});
  state.delete_rows({3, 9, 1, 3}); // repeats and rows past the end ignored
  state.delete_rows({7});          // nothing to delete: no change
  EXPECT_EQ(seen, (std::vector<std::string>{"+0a", "+1b", "-1", "clear", "+0c", "+1d", "+2e", "+3f",
                                            "-[1 3 ]"}));
  std::vector<std::string> left;
  for (const ItemRow& row : state.rows())
    left.push_back(row.title);
  EXPECT_EQ(left, (std::vector<std::string>{"c", "e"}));
}

TEST(AppState, SavePathSplitsOnlyWhenChosen) {
  AppState state;
  state.choose_save_path("/home/me/out/shop.csv");
  EXPECT_EQ(state.save_folder(), "/home/me/out/");
  EXPECT_EQ(state.save_base_name(), "shop");
  EXPECT_EQ(state.picture_folder(), "/home/me/out/shop");
  state.set_save_path("/elsewhere/typed.csv"); // typing into the box
  EXPECT_EQ(state.save_path(), "/elsewhere/typed.csv");
  EXPECT_EQ(state.picture_folder(), "/home/me/out/shop");
}

TEST(AppState, FiveThreadsNeverMixCellsOrInterleaveLines) {
  AppState state;
  constexpr int kThreads = 5;
  constexpr int kEach = 400;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&state, t] {
      const std::string tag = std::to_string(t);
      for (int i = 0; i < kEach; ++i) {
        state.append_row("title" + tag, "price" + tag, "addr" + tag, "id" + tag);
        state.append_log("线程：" + tag + " line " + std::to_string(i) + "\r\n");
        (void)state.cell(static_cast<size_t>(i), kTitleColumn);
      }
    });
  }
  for (auto& th : threads)
    th.join();
  ASSERT_EQ(state.row_count(), static_cast<size_t>(kThreads * kEach));
  for (const ItemRow& row : state.rows()) {
    const std::string tag = row.title.substr(5);
    EXPECT_EQ(row.price, "price" + tag);
    EXPECT_EQ(row.address, "addr" + tag);
    EXPECT_EQ(row.offer_id, "id" + tag);
  }
  const std::string log = state.log_text();
  size_t lines = 0;
  size_t pos = 0;
  while (pos < log.size()) {
    size_t end = log.find("\r\n", pos);
    ASSERT_NE(end, std::string::npos);
    const std::string line = log.substr(pos, end - pos);
    EXPECT_TRUE(line.starts_with("线程：")) << line;
    EXPECT_EQ(line.find("线程：", 3), std::string::npos) << line;
    ++lines;
    pos = end + 2;
  }
  EXPECT_EQ(lines, static_cast<size_t>(kThreads * kEach));
}

// Whether an offer is listed follows every kind of change to the list, so
// that an offer deleted can be listed again and one added is never twice.
TEST(AppStateOffers, HasOfferFollowsEveryKindOfChange) {
  AppState state;
  const auto listed_as_rows_say = [&] {
    for (const char* id : {"1", "2", "3", "4", "5", "6"}) {
      const std::vector<ItemRow> rows = state.rows();
      const bool in_rows = std::any_of(rows.begin(), rows.end(),
                                       [&](const ItemRow& row) { return row.offer_id == id; });
      if (state.has_offer(id) != in_rows)
        return testing::AssertionFailure() << "offer " << id;
    }
    return testing::AssertionSuccess();
  };
  state.replace_rows({{"a", "", "", "1"}, {"b", "", "", "2"}});
  EXPECT_TRUE(listed_as_rows_say());
  state.append_rows({{"c", "", "", "3"}, {"d", "", "", "4"}, {"c2", "", "", "3"}});
  EXPECT_TRUE(listed_as_rows_say());
  EXPECT_EQ(state.append_new_rows({{"d2", "", "", "4"}, {"e", "", "", "5"}}), 1u);
  EXPECT_TRUE(listed_as_rows_say());
  state.delete_rows({0, 3, 5}); // 1, 4 and 5 go
  EXPECT_TRUE(listed_as_rows_say());
  EXPECT_EQ(state.append_new_rows({{"a", "", "", "1"}, {"d", "", "", "4"}}), 0u);
  state.delete_row(0);
  EXPECT_TRUE(listed_as_rows_say());
  EXPECT_EQ(state.remove_duplicate_rows(), 1u);
  EXPECT_TRUE(listed_as_rows_say());
  state.append_row("f", "", "", "6");
  EXPECT_TRUE(listed_as_rows_say());
  state.delete_all();
  EXPECT_TRUE(listed_as_rows_say());
}

} // namespace
} // namespace kestrani
