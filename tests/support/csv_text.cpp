/*
 * Splits CSV text into rows of fields in a single pass over its bytes. The GBK reader first
 * converts the whole file to UTF-8 and hands the result to the same parser, so a file that fails
 * to convert yields no rows at all instead of a partial table.
 */
#include "support/csv_text.h"

#include <fstream>
#include <iconv.h>
#include <iterator>
#include <optional>

namespace kestrani::test {

CsvRows parse_csv(std::string_view text) {
  CsvRows rows;
  std::vector<std::string> row;
  std::string field;
  bool quoted = false;
  bool row_started = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      // Must be tested before the closing quote: "a""b" in quotes gives a"b, and the extra ++i
      // skips the second quote of the pair.
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        field += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        field += c;
      }
      continue;
    }
    row_started = true;
    if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      row.push_back(std::move(field));
      field.clear();
    } else if (c == '\n' || (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) {
      if (c == '\r')
        ++i;
      row.push_back(std::move(field));
      field.clear();
      rows.push_back(std::move(row));
      row.clear();
      row_started = false;
    } else {
      field += c;
    }
  }
  // Emits a last row that has no line end. After "a\n" the flag is false, so no empty row follows;
  // "a," still gives two fields.
  if (row_started) {
    row.push_back(std::move(field));
    rows.push_back(std::move(row));
  }
  return rows;
}

std::vector<std::string> parse_csv_line(std::string_view line) {
  CsvRows rows = parse_csv(line);
  return rows.empty() ? std::vector<std::string>(1) : std::move(rows.front());
}

namespace {

// GBK to UTF-8, or nothing when a sequence does not convert.
std::optional<std::string> gbk_to_utf8_by_iconv(std::string gbk) {
  const iconv_t cd = ::iconv_open("UTF-8", "GBK");
  if (cd == reinterpret_cast<iconv_t>(-1))
    return std::nullopt;
  // Ten two-byte characters are 20 bytes in and at most 30 out, within the 44 given here.
  std::string out(gbk.size() * 2 + 4, '\0'); // a GBK character is at most 3 bytes as UTF-8
  char* in_at = gbk.data();
  size_t in_left = gbk.size();
  char* out_at = out.data();
  size_t out_left = out.size();
  const size_t result = ::iconv(cd, &in_at, &in_left, &out_at, &out_left);
  ::iconv_close(cd);
  if (result == static_cast<size_t>(-1) || in_left != 0)
    return std::nullopt;
  out.resize(out.size() - out_left);
  return out;
}

} // namespace

GbkCsv read_gbk_csv(const std::string& path) {
  GbkCsv csv;
  std::ifstream in(path, std::ios::binary);
  if (!in)
    return csv;
  std::optional<std::string> text =
      gbk_to_utf8_by_iconv(std::string(std::istreambuf_iterator<char>(in), {}));
  if (!text)
    return csv;
  csv.ok = true;
  csv.text = std::move(*text);
  csv.rows = parse_csv(csv.text);
  return csv;
}

} // namespace kestrani::test
