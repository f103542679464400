// A list file's bytes: read as the import reads them, written back and read
// again. Every row with an address must come back: no bar or line break in a
// cell may make or break a line of four parts.

#include "core/codepage.h"
#include "core/list_text.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::vector<kestrani::ItemRow> rows =
      kestrani::parse_list_file(kestrani::gbk_to_utf8(bytes));
  for (const kestrani::ItemRow& row : rows)
    (void)kestrani::split_list_line(row.title);
  const std::string text = kestrani::format_list_file(rows);
  const std::vector<kestrani::ItemRow> again = kestrani::parse_list_file(text);
  // A row whose address is empty is written as a line ending in a separator,
  // which the import skips; every other row comes back.
  size_t with_address = 0;
  for (const kestrani::ItemRow& row : rows)
    with_address += row.address.empty() ? 0 : 1;
  if (again.size() != with_address)
    std::abort();
  return 0;
}
