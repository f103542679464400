#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kestrani::test {

using CsvRows = std::vector<std::vector<std::string>>;

// Splits CSV text the way spreadsheet programs do (RFC 4180): fields split at
// commas, a field in double quotes may hold commas, line breaks and doubled
// quotes; a row ends at LF or CR LF outside quotes. Written here, apart from
// the package writer, so that it checks the writer rather than repeating it.
CsvRows parse_csv(std::string_view text);

// The fields of one CSV line (the first row of the text; one empty field for
// an empty line).
std::vector<std::string> parse_csv_line(std::string_view line);

// Reads a GBK CSV file, converted by the C library's iconv (not our own code
// page module), and parses it. ok is false when the file cannot be read or
// holds a byte sequence GBK does not have.
struct GbkCsv {
  bool ok = false;
  std::string text; // UTF-8
  CsvRows rows;
};
GbkCsv read_gbk_csv(const std::string& path);

} // namespace kestrani::test
