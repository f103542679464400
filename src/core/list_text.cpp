#include "core/list_text.h"

#include "core/codepage.h"
#include "core/file_io.h"
#include "core/text.h"

namespace kestrani {

namespace {

constexpr std::string_view kSeparator = "||";

// What a cell may not hold in the file. A line break inside a cell (a page
// title spread over lines) would cut its row in two; it is written as one blank.
// A cell holding "||", or starting or ending in "|", would make or shift a
// separator (a title holding "||" gives five parts, one ending in "|" moves a
// "|" into the offer id); its bars are written as the full-width "｜", which
// GBK holds. A lone "|" inside a cell splits nothing and stays. Either way the
// row survives.
std::string one_line(std::string_view cell) {
  std::string text(cell);
  if (text.find_first_of("\r\n") != std::string::npos) {
    text = replace_all(text, "\r\n", " ");
    text = replace_all(replace_all(text, "\r", " "), "\n", " ");
  }
  if (contains(text, kSeparator) || text.starts_with('|') || text.ends_with('|'))
    text = replace_all(text, "|", "｜");
  return text;
}

} // namespace

std::string format_list_file(const std::vector<ItemRow>& rows) {
  std::string text;
  for (const ItemRow& row : rows) {
    text.append(one_line(row.title)).append(kSeparator).append(one_line(row.offer_id));
    text.append(kSeparator).append(one_line(row.price)).append(kSeparator);
    text.append(one_line(row.address)).append("\r\n");
  }
  // Only blanks count here: the final CR LF stays.
  return trim(text);
}

std::vector<std::string> split_list_line(std::string_view line) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t at = line.find(kSeparator); at != std::string_view::npos;
       at = line.find(kSeparator, start)) {
    parts.emplace_back(line.substr(start, at - start));
    start = at + kSeparator.size();
  }
  if (start < line.size())
    parts.emplace_back(line.substr(start));
  return parts;
}

std::vector<ItemRow> parse_list_file(std::string_view text) {
  std::vector<ItemRow> rows;
  size_t start = 0;
  while (start < text.size()) {
    // A line ends at LF, CR LF or a lone CR (a file from an old Mac, or a CR
    // left inside a line by hand), so that a lone CR never joins two rows.
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos)
      end = text.size();
    const std::string_view line = text.substr(start, end - start);
    start = end;
    if (start < text.size())
      start += text.substr(start, 2) == "\r\n" ? 2 : 1;

    std::vector<std::string> parts = split_list_line(line);
    if (parts.size() != 4)
      continue;
    rows.push_back(ItemRow{.title = std::move(parts[0]),
                           .price = std::move(parts[2]),
                           .address = std::move(parts[3]),
                           .offer_id = std::move(parts[1])});
  }
  return rows;
}

std::vector<std::string> gbk_replacement_notes(const std::vector<ItemRow>& rows) {
  std::vector<std::string> notes;
  for (size_t i = 0; i < rows.size(); ++i) {
    const size_t count = count_gbk_replacements(format_list_file({rows[i]}));
    if (count > 0)
      notes.push_back("  列表文件第 " + std::to_string(i + 1) + " 行 宝贝ID：" + rows[i].offer_id +
                      " 有 " + std::to_string(count) + " 个字符GBK中没有，已写为？\r\n");
  }
  return notes;
}

bool write_list_file(const std::string& path, const std::vector<ItemRow>& rows,
                     std::string* error) {
  return write_file_atomically(path, utf8_to_gbk(format_list_file(rows)), error);
}

bool read_list_file(const std::string& path, std::vector<ItemRow>& rows) {
  Bytes bytes;
  if (!read_file(path, bytes))
    return false;
  rows = parse_list_file(gbk_to_utf8(bytes));
  return true;
}

} // namespace kestrani
