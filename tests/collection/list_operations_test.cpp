/*
 * Checks the operations on the item list: deleting selected rows, clearing with and without a
 * question, and the actions of the list menu. The tests fill an AppState, run one operation and
 * then look at the rows left, the count label, the log or the change notifications. Menu actions
 * get the state together with recording doubles for the desktop and the messages, so copying and
 * opening show up as recorded calls instead of reaching the real desktop.
 */
#include "collection/list_operations.h"
#include "item_row_printing.h"
#include "support/fakes.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

namespace kestrani {
namespace {

std::vector<std::string> titles(const AppState& state) {
  std::vector<std::string> result;
  for (const ItemRow& row : state.rows())
    result.push_back(row.title);
  return result;
}

// Address and id come from the row index, so rows with the same title still differ in both. A
// deletion that matched by either of them would give other results than one that matches by title.
void fill(AppState& state, const std::vector<std::string>& row_titles) {
  std::vector<ItemRow> rows;
  for (size_t i = 0; i < row_titles.size(); ++i)
    rows.push_back({row_titles[i], "", "http://x/" + std::to_string(i), std::to_string(i)});
  state.replace_rows(rows);
}

// A selected row stands for its title, and the topmost row with that title is the one removed.
// With rows a, dup, b, dup and row 3 selected, row 1 goes and the selected row itself stays,
// leaving a, b, dup. Selecting both duplicates removes both, since each selection takes one row.
// In the case with mixed capitals, selecting row 2 removes row 0.
TEST(DeleteSelectedRowsTest, RemovesTopmostRowWithEachSelectedTitle) {
  struct Case {
    const char* what;
    std::vector<std::string> rows;
    std::vector<size_t> selected;
    std::vector<std::string> left;
  } cases[] = {
      {"lower duplicate selected: the upper one goes",
       {"a", "dup", "b", "dup"},
       {3},
       {"a", "b", "dup"}},
      {"three distinct titles", {"a", "b", "c", "d"}, {3, 0, 2}, {"b"}},
      {"ASCII case ignored", {"Shirt 衬衫", "x", "SHIRT 衬衫"}, {2}, {"x", "SHIRT 衬衫"}},
      {"non-ASCII letters compared exactly", {"Ä", "ä"}, {1}, {"Ä"}},
      {"nothing selected", {"a", "b"}, {}, {"a", "b"}},
      {"both duplicates selected", {"d", "x", "d"}, {0, 2}, {"x"}},
      {"rows past the end and repeats ignored", {"a", "b"}, {7, 1, 1}, {"a"}},
  };
  for (const Case& c : cases) {
    AppState state;
    fill(state, c.rows);
    delete_selected_rows(state, c.selected);
    EXPECT_EQ(titles(state), c.left) << c.what;
    EXPECT_EQ(state.row_count_label(), std::to_string(c.left.size())) << c.what;
  }
}

TEST(ClearListTest, EmptiesTheListAndTheLabelShowsZero) {
  for (const std::vector<std::string>& rows :
       {std::vector<std::string>{}, std::vector<std::string>{"a", "b"}}) {
    AppState state;
    fill(state, rows);
    clear_list(state);
    EXPECT_EQ(state.row_count(), 0u);
    EXPECT_EQ(state.row_count_label(), "0");
  }
}

TEST(ClearListTest, AListWithRowsIsEmptiedOnlyWhenTheUserSaysSo) {
  const struct {
    // An empty answer stands for a question that was closed, and counts as a no.
    std::vector<std::string> answers;
    size_t left;
  } cases[] = {{{"清空"}, 0}, {{"取消"}, 2}, {{""}, 2}};
  for (const auto& c : cases) {
    AppState state;
    fill(state, {"a", "b"});
    test::RecordingMessageSink messages;
    messages.answers = c.answers;
    // The return value tells whether the list was cleared, which is why an already empty list
    // gives false below.
    EXPECT_EQ(ask_and_clear_list(state, messages), c.left == 0);
    EXPECT_EQ(state.row_count(), c.left);
    ASSERT_EQ(messages.questions.size(), 1u);
    EXPECT_EQ(messages.questions[0].text, "确定要清空列表中的 2 个宝贝吗？");
    EXPECT_EQ(messages.questions[0].choices, (std::vector<std::string>{"清空", "取消"}));
  }
  AppState empty;
  test::RecordingMessageSink messages;
  EXPECT_FALSE(ask_and_clear_list(empty, messages));
  EXPECT_TRUE(messages.questions.empty()); // nothing to lose: nothing asked
}

TEST(DeleteSelectedRowsTest, ALargeSelectionGoesInOneChange) {
  AppState state;
  std::vector<std::string> row_titles;
  for (int i = 0; i < 20000; ++i)
    row_titles.push_back("t" + std::to_string(i % 5000)); // four rows per title
  fill(state, row_titles);
  int changes = 0;
  // Listeners must hear of one change for the whole selection, not one for each of its 7500 rows.
  state.subscribe_list([&](const ItemListChange& change) {
    ++changes;
    EXPECT_EQ(change.kind, ItemListChange::Kind::DeletedRows);
  });
  std::vector<size_t> selected;
  for (size_t row = 5000; row < 20000; row += 2)
    selected.push_back(row); // 7500 rows: each takes its title's topmost rows
  delete_selected_rows(state, selected);
  EXPECT_EQ(changes, 1);
  // 20000 rows less 7500. Each selected row finds a row to remove, because no title is selected
  // more often than it occurs.
  ASSERT_EQ(state.row_count(), 12500u);
  // Titles t0..t4999 appear 4 times; every even title (selected 3 times of
  // 4 rows: rows 5000+2k hit even titles) keeps only its last row.
  const std::vector<ItemRow> rows = state.rows();
  std::map<std::string, int> left;
  for (const ItemRow& row : rows)
    ++left[row.title];
  EXPECT_EQ(left["t0"], 1);
  EXPECT_EQ(left["t1"], 4);
  // Of the rows titled t0, which are 0, 5000, 10000 and 15000, the upper three are gone, so t1
  // from row 1 moves to the top.
  EXPECT_EQ(rows[0].title, "t1");
}

class ListMenuTest : public testing::Test {
protected:
  test::TempDir dir;
  AppState state;
  test::RecordingDesktopServices desktop;
  test::RecordingMessageSink messages;

  // `current` is the row that the copy and open actions use, and `selected` holds the rows for
  // deletion; the two are independent. The temporary folder is handed over as the place for the
  // spreadsheet file.
  void choose(ListMenuAction action, std::optional<size_t> current,
              std::vector<size_t> selected = {}) {
    run_list_menu_action(action, {state, desktop, messages, dir.path(), current, selected});
  }
};

TEST_F(ListMenuTest, MenuItemsInOrder) {
  std::vector<std::string> texts;
  for (const ListMenuItem& item : kListMenu)
    texts.emplace_back(item.text);
  EXPECT_EQ(texts, (std::vector<std::string>{"导出宝贝列表", "用IE打开宝贝链接",
                                             "用EXCEL打开宝贝列表", "-", "复制宝贝地址",
                                             "复制宝贝名称", "删除选中宝贝", "-", "去除重复宝贝"}));
  // The export entry carries no action of its own, so running it through run_list_menu_action
  // changes nothing.
  EXPECT_EQ(kListMenu[0].action, ListMenuAction::None);
}

TEST_F(ListMenuTest, RemoveDuplicatesKeepsTheFirstRowOfEachOfferAndLogsHowMany) {
  // Seven rows: the third repeats offer 100 and the sixth repeats offer 200, so two go and five
  // stay. Their titles differ from the first ones, which shows that the id decides, not the title.
  state.replace_rows({{"a", "1", "u1", "100"},
                      {"b", "2", "u2", "200"},
                      {"a again", "1", "u1", "100"},
                      {"no id", "", "", ""},
                      {"no id", "", "", ""},
                      {"b again", "2", "u2", "200"},
                      {"c", "3", "u3", "300"}});
  choose(ListMenuAction::RemoveDuplicates, std::nullopt);
  std::vector<std::string> titles;
  for (const ItemRow& row : state.rows())
    titles.push_back(row.title);
  // Rows without an offer id are no duplicates of each other.
  EXPECT_EQ(titles, (std::vector<std::string>{"a", "b", "no id", "no id", "c"}));
  EXPECT_NE(state.log_text().find("  已去除重复宝贝：2 个\r\n"), std::string::npos);
  // An offer once removed can be added again; one listed is skipped.
  EXPECT_EQ(state.append_new_rows({{"a", "1", "u1", "100"}, {"d", "4", "u4", "400"}}), 1u);
  // Five rows were left and one was added: 400 is new, while 100 is still listed through its first
  // row.
  EXPECT_EQ(state.row_count(), 6u);
}

TEST_F(ListMenuTest, CopyAndOpenUseTheCurrentRow) {
  // The second address has its scheme in capitals: it must still count as a web address and be
  // passed on exactly as written.
  state.replace_rows({{"标题一", "1", "http://x/1", "1"}, {"标题二", "2", "HTTPS://x/2", "2"}});
  choose(ListMenuAction::CopyAddress, 1);
  choose(ListMenuAction::CopyTitle, 0);
  choose(ListMenuAction::OpenAddress, 1);
  choose(ListMenuAction::OpenAddress, 0);
  using Calls = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(desktop.calls, (Calls{{"copy", "HTTPS://x/2"},
                                  {"copy", "标题一"},
                                  {"open address", "HTTPS://x/2"},
                                  {"open address", "http://x/1"}}));
  EXPECT_TRUE(messages.messages.empty());
}

// Copying without a current row still makes a call, with empty text, whereas opening makes none.
// Hence three calls for four actions.
TEST_F(ListMenuTest, NoCurrentRowCopiesEmptyTextAndOpensNothing) {
  state.replace_rows({{"t", "1", "http://x/1", "1"}});
  choose(ListMenuAction::CopyTitle, std::nullopt);
  choose(ListMenuAction::CopyAddress, std::nullopt);
  choose(ListMenuAction::OpenAddress, std::nullopt);
  // The list has one row, so index 5 is treated like no current row instead of being read.
  choose(ListMenuAction::CopyTitle, 5); // a row that is gone
  using Calls = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(desktop.calls, (Calls{{"copy", ""}, {"copy", ""}, {"copy", ""}}));
}

TEST_F(ListMenuTest, AddressThatIsNotAWebAddressIsNotOpened) {
  // A local path, a file address and a script address: none may reach the desktop, and each gives
  // its own message naming the address.
  state.replace_rows({{"a", "", "/usr/bin/xterm", "1"},
                      {"b", "", "file:///tmp/x.desktop", "2"},
                      {"c", "", "javascript:alert(1)", "3"}});
  for (size_t row = 0; row < 3; ++row)
    choose(ListMenuAction::OpenAddress, row);
  EXPECT_TRUE(desktop.calls.empty());
  ASSERT_EQ(messages.messages.size(), 3u);
  EXPECT_EQ(messages.messages[0].first, "该宝贝地址不是网页地址，未打开：/usr/bin/xterm");
  EXPECT_EQ(messages.messages[0].second, "提示");
}

TEST_F(ListMenuTest, ExportItemDoesNothingAndDeleteItemDeletesTheSelection) {
  state.replace_rows({{"a", "", "http://x/1", "1"}, {"b", "", "http://x/2", "2"}});
  // Both rows are selected here, so an action that wrongly fell through to deletion would empty
  // the list.
  choose(ListMenuAction::None, 0, {0, 1});
  EXPECT_EQ(state.row_count(), 2u);
  EXPECT_TRUE(desktop.calls.empty());
  // The current row is 0 and the selection is row 1. That "a" stays shows that deletion goes by
  // the selection.
  choose(ListMenuAction::DeleteSelected, 0, {1});
  EXPECT_EQ(titles(state), std::vector<std::string>{"a"});
}

TEST_F(ListMenuTest, SpreadsheetItemWritesTheFileAndOpensIt) {
  state.replace_rows({{"a", "", "http://x/1", "1"}});
  // No current row is needed for this action.
  choose(ListMenuAction::OpenSpreadsheet, std::nullopt);
  ASSERT_EQ(desktop.calls.size(), 1u);
  EXPECT_EQ(desktop.calls[0].first, "open file");
  EXPECT_EQ(desktop.calls[0].second, dir.file("temp.xlsx"));
  // The recorded call opens nothing, so the file found here was written by the action itself.
  EXPECT_TRUE(std::filesystem::is_regular_file(dir.file("temp.xlsx")));
}

} // namespace
} // namespace kestrani
