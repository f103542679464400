/*
 * Checks the "||"-separated list file, first as text in memory and then as a GBK file on disk. The
 * format tests call the splitter, parser, formatter and replacement notes directly with literal
 * rows. The fixture tests go through export and import, with an AppState holding the rows, a
 * dialog double that hands back a fixed path, and a sink that records messages and questions. That
 * sink keeps what it has recorded, so tests that loop over cases clear it before each one.
 */
#include "collection/list_file.h"
#include "core/codepage.h"
#include "core/file_io.h"
#include "item_row_printing.h"
#include "support/fakes.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace kestrani {
namespace {

using Rows = std::vector<ItemRow>;

// ASSERT_TRUE leaves only this helper when the write fails; the calling test is marked as failed
// but goes on running.
void write_gbk(const std::string& path, const std::string& utf8) {
  ASSERT_TRUE(write_file_atomically(path, utf8_to_gbk(utf8)));
}

// An empty stretch counts when a separator follows it and is dropped at the end of the line. So
// "||" gives one empty part, not two, and "a||b||c||" gives three. That second case is why a row
// with an empty address does not read back as four parts.
TEST(ListFileFormatTest, SplitsAtSeparatorsCountingTheLastStretchOnlyWhenNotEmpty) {
  struct Case {
    std::string line;
    std::vector<std::string> parts;
  } cases[] = {
      {"", {}},
      {"a||b||c||d", {"a", "b", "c", "d"}},
      {"a||b||||d", {"a", "b", "", "d"}},
      {"a||b||c||", {"a", "b", "c"}},
      {"||", {""}},
      {"a|b||c", {"a|b", "c"}},
      {"a||b||c||d||e", {"a", "b", "c", "d", "e"}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(split_list_line(c.line), c.parts) << c.line;
}

// The order differs between memory and file: ItemRow is filled as title, price, address, id, while
// a line holds title, id, price, address.
TEST(ListFileFormatTest, WritesTitleIdPriceAddressWithCrLfAndTrimsOnlyTheTextStart) {
  // The first title starts with an ideographic space (U+3000) and a plain one. Both go, while the
  // space at its end stays.
  const Rows rows = {{"\xe3\x80\x80 连衣裙 ", "12.5", "http://a/1", "1"},
                     {"衬衫", "", "http://a/2", "2"},
                     {"无地址", "3", "", "3"}};
  // An empty cell keeps its place: the missing price leaves "||||", and the missing address leaves
  // a line that ends in "||".
  EXPECT_EQ(format_list_file(rows), "连衣裙 ||1||12.5||http://a/1\r\n"
                                    "衬衫||2||||http://a/2\r\n"
                                    "无地址||3||3||\r\n");
}

TEST(ListFileFormatTest, ReadsLfAndCrLfLinesAndALastLineWithoutEnd) {
  // The LF text stops without a line end and the CRLF text has one after its last row. Both must
  // give three rows, so a final line end starts no further row.
  const std::string lf = "a||1||p||http://x/1\nb||2||||http://x/2\nc||3||q||http://x/3";
  const std::string crlf = "a||1||p||http://x/1\r\nb||2||||http://x/2\r\nc||3||q||http://x/3\r\n";
  const Rows expected = {
      {"a", "p", "http://x/1", "1"}, {"b", "", "http://x/2", "2"}, {"c", "q", "http://x/3", "3"}};
  EXPECT_EQ(parse_list_file(lf), expected);
  EXPECT_EQ(parse_list_file(crlf), expected);
}

TEST(ListFileFormatTest, SkipsLinesThatDoNotGiveFourParts) {
  // These lines split into 3, 5, 0, 3 and 4 parts. The five-part line shows what an unescaped "||"
  // in a title would do: the whole row is lost, not just shifted.
  const std::string text = "no address||1||p||\r\n"
                           "five||parts||1||p||http://x\r\n"
                           "\r\n"
                           "three||1||http://x\r\n"
                           "kept||2||p||http://x/2\r\n";
  EXPECT_EQ(parse_list_file(text), (Rows{{"kept", "p", "http://x/2", "2"}}));
}

// Written as it is, "杯||子" would make a line of five parts, which the parser skips. A bar at the
// end of a cell would run into the separator as "|||" and leave the border between the cells
// unclear. The change is one way: reading gives back the full-width bar, not the original one.
TEST(ListFileFormatTest, ABarInACellBecomesFullWidthSoItsRowSurvives) {
  struct Case {
    ItemRow row;
    ItemRow back;
  } cases[] = {
      {{"杯||子", "1", "http://x/1", "101"}, {"杯｜｜子", "1", "http://x/1", "101"}},
      {{"杯子|", "1", "http://x/2", "102"}, {"杯子｜", "1", "http://x/2", "102"}},
      {{"|", "|", "http://x/3?a=|", "|103"}, {"｜", "｜", "http://x/3?a=｜", "｜103"}},
  };
  for (const Case& c : cases) {
    const std::string text = format_list_file({c.row});
    EXPECT_EQ(parse_list_file(text), Rows{c.back}) << text;
    // The full-width bar is a GBK character: the row reads back from the file too.
    EXPECT_EQ(parse_list_file(gbk_to_utf8(utf8_to_gbk(text))), Rows{c.back}) << text;
  }
}

TEST(ListFileFormatTest, ALoneCrEndsALine) {
  const Rows expected = {{"a", "p", "http://x/1", "1"}, {"b", "q", "http://x/2", "2"}};
  // In the third text the first CR ends the row, and the CRLF after it ends an empty line, which
  // gives no row.
  for (const std::string text :
       {"a||1||p||http://x/1\rb||2||q||http://x/2", "a||1||p||http://x/1\rb||2||q||http://x/2\r",
        "a||1||p||http://x/1\r\r\nb||2||q||http://x/2\r\n"})
    EXPECT_EQ(parse_list_file(text), expected) << text;
}

// Rows are numbered from 1 and characters are counted, not bytes: the two in the second title take
// four bytes each in UTF-8 but count as 2. The third row shows that the address is looked at as
// well as the title. A row that GBK holds whole gets no note.
TEST(ListFileFormatTest, RowsThatGbkCannotHoldWholeAreNoted) {
  const Rows rows = {{"杯子", "1", "http://x/1", "101"},
                     {"杯子😀𠀀", "1", "http://x/2", "102"},
                     {"ok", "", "http://x/3?q=😀", "103"}};
  EXPECT_EQ(gbk_replacement_notes(rows),
            (std::vector<std::string>{
                "  列表文件第 2 行 宝贝ID：102 有 2 个字符GBK中没有，已写为？\r\n",
                "  列表文件第 3 行 宝贝ID：103 有 1 个字符GBK中没有，已写为？\r\n"}));
}

// GoogleTest builds a new fixture for each test, so folder, rows and recorded messages do not
// carry over from one test to the next.
class ListFileTest : public testing::Test {
protected:
  test::TempDir dir;
  AppState state;
  test::RecordingMessageSink messages;
};

TEST_F(ListFileTest, ExportThenImportGivesTheSameRowsBack) {
  // The last title has a single bar with a character on each side, which cannot be taken for a
  // separator, and is expected back unchanged.
  const Rows rows = {{"女装 连衣裙", "12.50", "http://detail.localhost/offer/1.html", "1"},
                     {"Tee 表", "", "http://item.taobao.localhost/item.htm?id=2", "2"},
                     {"\xe7\x9b\xb4|\xe6\xa1\xb6", "9", "http://x/3", "3"}};
  state.replace_rows(rows);
  test::FixedListFileDialog dialog(dir.file("list.txt"));
  export_list(state, dialog, messages);
  // A fatal check, because the next line indexes the vector.
  ASSERT_EQ(messages.messages.size(), 1u);
  EXPECT_EQ(messages.messages[0],
            std::make_pair(std::string("宝贝列表已经成功导出！"), std::string("信息：")));
  // On disk: GBK text.
  Bytes bytes;
  ASSERT_TRUE(read_file(dir.file("list.txt"), bytes));
  EXPECT_EQ(bytes, utf8_to_gbk(format_list_file(rows)));

  // The list must differ from the exported rows before the import; otherwise the comparison below
  // would hold even if nothing was read.
  state.replace_rows({{"old", "", "http://old", "0"}});
  import_list(state, dialog, messages);
  EXPECT_EQ(state.rows(), rows);
  EXPECT_EQ(state.row_count_label(), "3");
  // The export's message is still recorded, so the import's is the second.
  ASSERT_EQ(messages.messages.size(), 2u);
  EXPECT_EQ(messages.messages[1],
            std::make_pair(std::string("已经成功导入宝贝列表！"), std::string("温馨提示：")));
}

// The two rows that stay share the id 1 and the address. Import keeps both: it does not remove
// repeated offers.
TEST_F(ListFileTest, EmptyAddressRowIsSkippedAndImportReplacesTheList) {
  write_gbk(dir.file("in.txt"),
            "a||1||2.00||http://x/1\nno address||2||3.00||\na||1||||http://x/1\n");
  state.replace_rows({{"old 1", "", "http://o/1", "9"}, {"old 2", "", "http://o/2", "8"}});
  test::FixedListFileDialog dialog(dir.file("in.txt"));
  import_list(state, dialog, messages);
  EXPECT_EQ(state.rows(), (Rows{{"a", "2.00", "http://x/1", "1"}, {"a", "", "http://x/1", "1"}}));
}

TEST_F(ListFileTest, LineBreakInsideACellDoesNotCutItsRow) {
  // The break and spaces at the start are trimmed away, the CRLF in the middle becomes one space,
  // and so does the CR at the end, which gives "多行 标题 ".
  state.replace_rows({{"\n  多行\r\n标题\r", "1", "http://x/1", "1"}});
  EXPECT_EQ(state.log_text(), ""); // nothing GBK lacks: no note
  test::FixedListFileDialog dialog(dir.file("list.txt"));
  export_list(state, dialog, messages);
  import_list(state, dialog, messages);
  EXPECT_EQ(state.rows(), (Rows{{"多行 标题 ", "1", "http://x/1", "1"}}));
}

TEST_F(ListFileTest, ExportLogsTheRowsWhoseCharactersGbkLacks) {
  state.replace_rows({{"杯子😀", "1", "http://x/1", "101"}, {"杯子", "1", "http://x/2", "102"}});
  test::FixedListFileDialog dialog(dir.file("list.txt"));
  export_list(state, dialog, messages);
  const std::string log = state.log_text();
  EXPECT_NE(log.find("  列表文件第 1 行 宝贝ID：101 有 1 个字符GBK中没有，已写为？\r\n"),
            std::string::npos)
      << log;
  // The second title fits GBK, so its line must not be named.
  EXPECT_EQ(log.find("第 2 行"), std::string::npos) << log;
}

TEST_F(ListFileTest, UnreadableFileKeepsTheListAndSaysSo) {
  const Rows rows = {{"kept", "1", "http://x/1", "1"}};
  state.replace_rows(rows);
  test::FixedListFileDialog dialog(dir.file("missing.txt"));
  import_list(state, dialog, messages);
  EXPECT_EQ(state.rows(), rows);
  ASSERT_EQ(messages.messages.size(), 1u);
  EXPECT_EQ(messages.messages[0].first,
            "宝贝列表导入失败，文件无法打开，列表未改变：" + dir.file("missing.txt"));
  EXPECT_EQ(messages.messages[0].second, "提示");
}

TEST_F(ListFileTest, UnwritableFileIsReportedAndAnEarlierFileStaysWhole) {
  state.replace_rows({{"t", "1", "http://x/1", "1"}});
  // Neither path depends on file permissions, so both fail for any user: one lies in a folder that
  // does not exist, the other is itself a directory. The reason is the errno value whose text the
  // message must end with.
  const struct {
    std::string path;
    int reason;
  } cases[] = {{dir.file("no/such/folder/list.txt"), ENOENT}, {dir.path(), EISDIR}};
  for (const auto& c : cases) {
    messages.messages.clear();
    test::FixedListFileDialog dialog(c.path);
    export_list(state, dialog, messages);
    ASSERT_EQ(messages.messages.size(), 1u) << c.path;
    // The sentence with the file, then the system's reason; never the name of
    // the temporary file the write went through.
    EXPECT_EQ(messages.messages[0].first,
              "宝贝列表导出失败，文件无法写入：" + c.path + "\r\n" + std::strerror(c.reason));
    EXPECT_EQ(messages.messages[0].second, "提示");
  }
  // The failed export must not have replaced the directory with a file.
  EXPECT_TRUE(std::filesystem::is_directory(dir.path()));
}

TEST_F(ListFileTest, FileWithoutListLinesKeepsTheListAndSaysSo) {
  const Rows rows = {{"kept", "1", "http://x/1", "1"}};
  // A picture renamed .txt, an empty file, text with no line of four parts.
  const struct {
    const char* name;
    // The picture's length of 16 is given because the literal contains zero bytes; built from the
    // bare literal, the string would stop at the first of them.
    std::string bytes;
  } cases[] = {{"picture.txt", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16)},
               {"empty.txt", ""},
               {"notes.txt", "just a note\r\nno||parts\r\n"}};
  for (const auto& c : cases) {
    // Run with and without rows in the list: the file is turned down before the question of
    // replacing or adding comes up, so no question is recorded in either case.
    for (bool list_empty : {false, true}) {
      state.replace_rows(list_empty ? Rows{} : rows);
      messages.messages.clear();
      messages.questions.clear();
      // The bytes are written raw, without the GBK conversion of write_gbk, because the picture is
      // not text.
      ASSERT_TRUE(write_file_atomically(dir.file(c.name), Bytes(c.bytes.begin(), c.bytes.end())));
      EXPECT_FALSE(import_list_file(state, dir.file(c.name), messages)) << c.name;
      EXPECT_EQ(state.rows(), list_empty ? Rows{} : rows) << c.name;
      EXPECT_TRUE(messages.questions.empty()) << c.name;
      ASSERT_EQ(messages.messages.size(), 1u) << c.name;
      EXPECT_EQ(
          messages.messages[0],
          std::make_pair(std::string(kNoListLinesMessage) + dir.file(c.name), std::string("提示")));
    }
  }
}

TEST_F(ListFileTest, ImportIntoAListWithRowsAsksToReplaceOrAdd) {
  write_gbk(dir.file("in.txt"), "new 1||11||1.00||http://x/11\r\nnew 2||12||2.00||http://x/12\r\n");
  const Rows old = {{"old", "", "http://o/1", "9"}};
  const Rows imported = {{"new 1", "1.00", "http://x/11", "11"},
                         {"new 2", "2.00", "http://x/12", "12"}};
  // Adding puts the imported rows after the old ones, in file order.
  Rows added = old;
  added.insert(added.end(), imported.begin(), imported.end());
  // Choosing to cancel and closing the question must end alike: the old rows stay, the call
  // returns false and no message is shown.
  const struct {
    std::string answer; // "" closes the question
    Rows left;
    bool loaded;
  } cases[] = {
      {"替换", imported, true}, {"添加", added, true}, {"取消", old, false}, {"", old, false}};
  for (const auto& c : cases) {
    state.replace_rows(old);
    messages.messages.clear();
    messages.questions.clear();
    messages.answers = {c.answer};
    EXPECT_EQ(import_list_file(state, dir.file("in.txt"), messages), c.loaded) << c.answer;
    EXPECT_EQ(state.rows(), c.left) << c.answer;
    ASSERT_EQ(messages.questions.size(), 1u);
    EXPECT_EQ(messages.questions[0].choices, (std::vector<std::string>{"替换", "添加", "取消"}));
    // The first number counts the rows in the list, the second the rows read from the file, so the
    // file is parsed before the question is asked.
    EXPECT_EQ(messages.questions[0].text,
              "列表中已有 1 个宝贝。导入的 2 个宝贝是替换列表中的宝贝，还是添加到列表后面？");
    EXPECT_EQ(messages.messages.size(), c.loaded ? 1u : 0u) << c.answer;
  }
  // Into an empty list nothing is asked.
  state.replace_rows({});
  // The last case above left its question recorded.
  messages.questions.clear();
  EXPECT_TRUE(import_list_file(state, dir.file("in.txt"), messages));
  EXPECT_EQ(state.rows(), imported);
  EXPECT_TRUE(messages.questions.empty());
}

TEST_F(ListFileTest, EmptyListOrCancelledDialogDoesNothing) {
  test::FixedListFileDialog dialog(dir.file("list.txt"));
  export_list(state, dialog, messages);
  // With no rows, export stops before the dialog opens.
  EXPECT_EQ(dialog.save_dialogs, 0);

  state.replace_rows({{"t", "1", "http://x/1", "1"}});
  test::FixedListFileDialog cancelled(std::nullopt);
  export_list(state, cancelled, messages);
  import_list(state, cancelled, messages);
  // A count of 1 shows that the dialog was reached this time, so it is the cancelling that stops
  // the export.
  EXPECT_EQ(cancelled.save_dialogs, 1);
  EXPECT_EQ(cancelled.open_dialogs, 1);
  EXPECT_EQ(state.row_count(), 1u);
  EXPECT_TRUE(messages.messages.empty());
  EXPECT_FALSE(std::filesystem::exists(dir.file("list.txt")));
}

} // namespace
} // namespace kestrani
