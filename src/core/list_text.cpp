#include "core/list_text.h"

#include "core/codepage.h"
#include "core/file_io.h"
#include "core/text.h"

namespace kestrani {

namespace {

constexpr std::string_view kSeparator = "||";

// A line break inside a cell (a page title spread over lines) would cut its
// row in two in the file; it is written as one blank so that the row survives.
std::string one_line(std::string_view cell) {
  if (cell.find_first_of("\r\n") == std::string_view::npos)
    return std::string(cell);
  return replace_all(replace_all(replace_all(cell, "\r\n", " "), "\r", " "), "\n", " ");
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
    size_t end = text.find('\n', start);
    const size_t next = end == std::string_view::npos ? text.size() : end + 1;
    if (end == std::string_view::npos)
      end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r')
      line.remove_suffix(1);
    start = next;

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
