#pragma once

#include "core/app_state.h"

#include <string>
#include <string_view>
#include <vector>

namespace kestrani {

// A list file's text (UTF-8): one line per row, title||offer id||price||address,
// each ending in CR LF, with blanks at the very start of the text removed. A
// line break inside a cell becomes a blank; the bars of a cell that holds "||"
// or starts or ends in "|" become full-width "｜", so that every row reads back.
std::string format_list_file(const std::vector<ItemRow>& rows);

// The parts of one line split at "||": every stretch before a separator counts,
// even an empty one; the stretch after the last one only when it is not empty.
std::vector<std::string> split_list_line(std::string_view line);

// The rows of a list file's text (UTF-8). Lines end in LF, CR LF or a lone CR;
// the last line needs no end. Only lines of exactly four parts
// become rows, the others are skipped.
std::vector<ItemRow> parse_list_file(std::string_view text);

// One log message (without the time text) for every row that writing in GBK
// changes: its 1-based number, its offer id and how many of its characters
// GBK lacks (each written as "?").
std::vector<std::string> gbk_replacement_notes(const std::vector<ItemRow>& rows);

// Writes the rows to a list file (GBK) atomically; false with error set when
// the file cannot be written, leaving any earlier file as it was.
bool write_list_file(const std::string& path, const std::vector<ItemRow>& rows,
                     std::string* error = nullptr);
// Reads a list file (GBK); false when it cannot be opened or read.
bool read_list_file(const std::string& path, std::vector<ItemRow>& rows);

} // namespace kestrani
