/*
 * Writes item lists to xlsx workbooks in temporary folders and reads them back to check what the
 * cells hold. read_cells takes the shared strings, the styles and sheet 1 from workbook_part and
 * joins them: a cell's value points into the strings, its style number into the formats. Plain
 * text searches do the work of an XML parser, so the helpers suit only simple, regular markup. The
 * last test runs open_list_in_spreadsheet with recording fakes for the desktop and the messages.
 */
#include "collection/spreadsheet.h"
#include "support/fakes.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>

namespace kestrani {
namespace {

// A popen stream must be closed with pclose, which also waits for the unzip process to end.
struct PipeCloser {
  void operator()(FILE* pipe) const { pclose(pipe); }
};

// One part of the written workbook, read with the system's unzip: an
// independent reader of the file.
std::string workbook_part(const std::string& xlsx, const std::string& part) {
  // The -p option sends only the part's bytes to standard output. Complaints are dropped, so a
  // missing workbook or part reads as empty text.
  const std::string command = "unzip -p '" + xlsx + "' '" + part + "' 2>/dev/null";
  std::unique_ptr<FILE, PipeCloser> pipe(popen(command.c_str(), "r"));
  std::string text;
  if (!pipe)
    return text;
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe.get())) > 0;)
    text.append(buffer, n);
  return text;
}

// Returns the value of an attribute in a tag, or an empty string when the tag lacks it. The space
// before the name keeps a short one such as t from matching the tail of a longer one.
std::string attribute(const std::string& tag, const std::string& name) {
  const std::string key = " " + name + "=\"";
  const size_t at = tag.find(key);
  if (at == std::string::npos)
    return {};
  const size_t start = at + key.size();
  return tag.substr(start, tag.find('"', start) - start);
}

std::string unescape(std::string text) {
  // The ampersand comes last: &amp;lt; must end as &lt;, and decoding &amp; first would turn it
  // into <.
  for (const auto& [entity, plain] : std::vector<std::pair<std::string, std::string>>{
           {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&amp;", "&"}})
    for (size_t at; (at = text.find(entity)) != std::string::npos;)
      text.replace(at, entity.size(), plain);
  return text;
}

struct Cell {
  std::string text;
  std::string number_format; // the format code of the cell's style
};

// The format code of a number format id: a built-in one, or one the workbook
// declares in its styles.
std::string format_code(const std::string& styles, const std::string& id) {
  if (id == "49")
    return "@"; // the built-in text format
  if (id == "0" || id.empty())
    return "General";
  // The closing quote is part of the search, so id 16 does not find 164.
  const size_t at = styles.find("<numFmt numFmtId=\"" + id + "\"");
  if (at == std::string::npos)
    return "?";
  return unescape(attribute(styles.substr(at, styles.find('>', at) - at), "formatCode"));
}

// The cells of sheet 1, by reference ("A1"), with their texts and the number
// format of their style.
std::map<std::string, Cell> read_cells(const std::string& xlsx) {
  std::vector<std::string> strings;
  const std::string shared = workbook_part(xlsx, "xl/sharedStrings.xml");
  for (size_t at = shared.find("<si>"); at != std::string::npos; at = shared.find("<si>", at + 1)) {
    // The text starts after the > of the t tag, which may carry attributes such as xml:space.
    const size_t open = shared.find('>', shared.find("<t", at)) + 1;
    strings.push_back(unescape(shared.substr(open, shared.find("</t>", open) - open)));
  }
  std::vector<std::string> formats; // numFmtId of each cell style
  const std::string styles = workbook_part(xlsx, "xl/styles.xml");
  // A cell's style number counts the entries of cellXfs only. The search starts there because
  // cellStyleXfs, earlier in the part, also holds xf entries and would shift the indexes.
  const size_t cell_xfs = styles.find("<cellXfs");
  for (size_t at = styles.find("<xf ", cell_xfs); at != std::string::npos;
       at = styles.find("<xf ", at + 1))
    formats.push_back(
        format_code(styles, attribute(styles.substr(at, styles.find('>', at) - at), "numFmtId")));

  std::map<std::string, Cell> cells;
  const std::string sheet = workbook_part(xlsx, "xl/worksheets/sheet1.xml");
  // The space after c keeps col and cols tags out.
  for (size_t at = sheet.find("<c "); at != std::string::npos; at = sheet.find("<c ", at + 1)) {
    const std::string tag = sheet.substr(at, sheet.find('>', at) - at);
    Cell cell;
    const size_t value = sheet.find("<v>", at);
    const size_t index = std::stoul(sheet.substr(value + 3));
    // Type s marks the value as an index into the shared strings. A cell stored as a number keeps
    // an empty text here and so fails the comparisons in the tests.
    if (attribute(tag, "t") == "s" && index < strings.size())
      cell.text = strings[index];
    const std::string style = attribute(tag, "s");
    // A cell without a style attribute uses style 0.
    const size_t style_index = style.empty() ? 0 : std::stoul(style);
    if (style_index < formats.size())
      cell.number_format = formats[style_index];
    cells[attribute(tag, "r")] = cell;
  }
  return cells;
}

TEST(SpreadsheetTest, WritesHeaderAndRowsAsTextCells) {
  test::TempDir dir;
  const std::string path = spreadsheet_path(dir.path());
  EXPECT_EQ(path, dir.file("temp.xlsx"));
  // Number cells would spoil these digits: 24 of them exceed the precision, and leading zeros
  // would vanish. Angle brackets and ampersands need escaping in the XML. The fourth field gets no
  // column.
  const std::vector<ItemRow> rows = {
      {"连衣裙 <A&B>", "12.50", "http://x/offer/1.html", "1"},
      {"123456789012345678901234", "00012345678901234567", "http://x/?a=1&b=2", "2"}};
  ASSERT_TRUE(write_list_spreadsheet(path, rows));

  const std::map<std::string, Cell> cells = read_cells(path);
  const std::map<std::string, std::string> expected = {{"A1", "宝贝名称"},
                                                       {"B1", "宝贝价格"},
                                                       {"C1", "宝贝地址"},
                                                       {"A2", "连衣裙 <A&B>"},
                                                       {"B2", "12.50"},
                                                       {"C2", "http://x/offer/1.html"},
                                                       {"A3", "123456789012345678901234"},
                                                       {"B3", "00012345678901234567"},
                                                       {"C3", "http://x/?a=1&b=2"}};
  ASSERT_EQ(cells.size(), expected.size()); // no fourth column, no fourth row
  for (const auto& [ref, text] : expected) {
    ASSERT_TRUE(cells.contains(ref)) << ref;
    EXPECT_EQ(cells.at(ref).text, text) << ref;
    EXPECT_EQ(cells.at(ref).number_format, "@") << ref;
  }
}

TEST(SpreadsheetTest, EmptyListGivesTheHeaderOnlyAndAnEarlierFileIsReplaced) {
  test::TempDir dir;
  const std::string path = spreadsheet_path(dir.path());
  // This data row would show up as more than three cells if the second write did not replace the
  // file.
  ASSERT_TRUE(write_list_spreadsheet(path, {{"old", "1", "http://x", "1"}}));
  ASSERT_TRUE(write_list_spreadsheet(path, {}));
  const std::map<std::string, Cell> cells = read_cells(path);
  EXPECT_EQ(cells.size(), 3u);
  EXPECT_EQ(cells.at("C1").text, "宝贝地址");
  // No temporary file is left beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                          std::filesystem::directory_iterator()),
            1);
}

TEST(SpreadsheetTest, OverlongAndInvalidCellTextsAreStillWritten) {
  test::TempDir dir;
  const std::string path = spreadsheet_path(dir.path());
  const std::string long_title(40000, 'x');
  ASSERT_TRUE(write_list_spreadsheet(path, {{long_title, "\xff\xfe", "http://x", "1"}}));
  const std::map<std::string, Cell> cells = read_cells(path);
  // Excel allows at most 32767 characters in a cell, so the 40000 are cut to that length.
  EXPECT_EQ(cells.at("A2").text, std::string(32767, 'x'));
  EXPECT_EQ(cells.at("B2").text, "\xef\xbf\xbd\xef\xbf\xbd");
}

TEST(SpreadsheetTest, OpensTheFileAfterWritingAndReportsAFolderItCannotWriteTo) {
  test::TempDir dir;
  AppState state;
  state.append_row("a", "1", "http://x/1", "1");
  test::RecordingDesktopServices desktop;
  test::RecordingMessageSink messages;

  open_list_in_spreadsheet(state, dir.path(), desktop, messages);
  ASSERT_EQ(desktop.calls.size(), 1u);
  EXPECT_EQ(desktop.calls[0], std::make_pair(std::string("open file"), dir.file("temp.xlsx")));
  EXPECT_EQ(read_cells(dir.file("temp.xlsx")).at("A2").text, "a");
  EXPECT_TRUE(messages.messages.empty());

  // The folder does not exist, so the write fails: the desktop still has one recorded call, and
  // one message appears.
  open_list_in_spreadsheet(state, dir.file("missing/folder"), desktop, messages);
  EXPECT_EQ(desktop.calls.size(), 1u); // nothing opened
  ASSERT_EQ(messages.messages.size(), 1u);
  EXPECT_TRUE(messages.messages[0].first.starts_with("宝贝列表无法写入表格文件：" +
                                                     dir.file("missing/folder/temp.xlsx")));
  EXPECT_EQ(messages.messages[0].second, "提示");
}

} // namespace
} // namespace kestrani
