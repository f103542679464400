/*
 * Converts a GBK file to UTF-8 with iconv, then parses it; a failed conversion returns no text or
 * rows.
 */
#include "csv_reader.h"

#include "cli_process.h"

namespace kestrani::test {

GbkCsv read_gbk_csv(const std::string& path) {
  GbkCsv csv;
  CliResult converted = run_program({"iconv", "-f", "GBK", "-t", "UTF-8", path});
  if (converted.code != 0)
    return csv;
  csv.ok = true;
  csv.text = std::move(converted.out);
  csv.rows = parse_csv(csv.text);
  return csv;
}

} // namespace kestrani::test
