#pragma once

#include "support/csv_text.h"

#include <string>
#include <string_view>
#include <vector>

namespace kestrani::test {

// Reads a GBK CSV file through the system's iconv program (not our own code
// page module) and parses it. ok is false when iconv fails.
struct GbkCsv {
  bool ok = false;
  std::string text; // UTF-8
  CsvRows rows;
};
GbkCsv read_gbk_csv(const std::string& path);

} // namespace kestrani::test
