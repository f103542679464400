/*
 * Turns a title into its ruled form and converts the replacement table between text and entries.
 * Both the measuring and the cutting of a title step through it with character_at, so the length
 * that is checked and the length that is cut to always agree. A title passes through replacement,
 * joining, blank collapsing and fitting in that order.
 */
#include "generation/title_rules.h"

#include "core/codepage.h"
#include "core/text.h"
#include "core/utf8.h"

namespace kestrani {
namespace {

constexpr std::string_view kFullWidthBlank = "\xE3\x80\x80"; // U+3000

// GBK bytes of the character (or invalid byte) at text[pos], and its length in text.
std::pair<size_t, size_t> character_at(std::string_view text, size_t pos) {
  // The length returned is at least 1 in every branch, which keeps the callers' loops moving
  // forward even over invalid bytes.
  const size_t length = utf8_sequence_length(text, pos);
  if (length == 0)
    return {1, 1}; // an invalid byte is written as "?"
  if (length == 1)
    return {1, 1};
  const std::string_view character = text.substr(pos, length);
  if (count_gbk_replacements(character) > 0)
    return {4, length};
  return {utf8_to_gbk(character).size(), length};
}

} // namespace

size_t gbk_byte_length(std::string_view utf8) {
  size_t bytes = 0;
  for (size_t pos = 0; pos < utf8.size();) {
    const auto [gbk, length] = character_at(utf8, pos);
    bytes += gbk;
    pos += length;
  }
  return bytes;
}

std::string fit_gbk_bytes(std::string_view utf8, size_t max_bytes) {
  size_t bytes = 0;
  size_t pos = 0;
  while (pos < utf8.size()) {
    const auto [gbk, length] = character_at(utf8, pos);
    // With a limit of 5 and three two-byte characters the sum goes 2, 4, then 6 would exceed it,
    // so pos stays after the second.
    if (bytes + gbk > max_bytes)
      break;
    bytes += gbk;
    pos += length;
  }
  return std::string(utf8.substr(0, pos));
}

std::string collapse_blanks(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool in_blank = false;
  for (size_t pos = 0; pos < text.size();) {
    size_t blank = 0;
    if (text[pos] == ' ')
      blank = 1;
    else if (text.substr(pos, kFullWidthBlank.size()) == kFullWidthBlank)
      blank = kFullWidthBlank.size();
    if (blank > 0) {
      if (!in_blank)
        out.push_back(' ');
      in_blank = true;
      pos += blank;
      continue;
    }
    in_blank = false;
    // Copying byte by byte is enough: in UTF-8 neither a space nor the start of U+3000 can occur
    // inside another character.
    out.push_back(text[pos++]);
  }
  return trim(out);
}

RuledTitle apply_title_rules(std::string_view title, const TitleRules& rules) {
  std::string text(title);
  // Each entry works on the result of those before it: a=b followed by b=c turns "a" into "c".
  for (const TitleReplacement& r : rules.replacements) {
    if (!r.from.empty())
      replace_in_place(text, r.from, r.to);
  }
  // Collapsing after the join also merges blanks where the parts meet: prefix "A " and title " B"
  // give "A B".
  text = collapse_blanks(rules.prefix + text + rules.suffix);
  RuledTitle result;
  if (gbk_byte_length(text) > rules.max_gbk_bytes) {
    // The cut may leave a blank at the new end.
    result.title = trim(fit_gbk_bytes(text, rules.max_gbk_bytes));
    result.cut = true;
  } else {
    result.title = std::move(text);
  }
  return result;
}

bool parse_replacement_lines(std::string_view text, std::vector<TitleReplacement>& out,
                             std::string* error) {
  // Filled apart from out, so a bad line leaves the caller's table as it was.
  std::vector<TitleReplacement> table;
  int number = 0;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    // Counted before empty lines are skipped, so the number in the error is the line's place in
    // the text.
    ++number;
    if (!line.empty() && line.back() == '\r')
      line.remove_suffix(1);
    if (trim(line).empty())
      continue;
    // The first "=" splits the line: "a=b=c" replaces "a" with "b=c". Blanks around it are kept as
    // part of either side.
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos || equals == 0) {
      if (error)
        *error = "line " + std::to_string(number) + " is not from=to: " + std::string(line);
      return false;
    }
    table.push_back({std::string(line.substr(0, equals)), std::string(line.substr(equals + 1))});
  }
  out = std::move(table);
  return true;
}

std::string replacement_lines_text(const std::vector<TitleReplacement>& table,
                                   std::string_view separator) {
  std::string text;
  for (const TitleReplacement& r : table) {
    if (!text.empty())
      text += separator;
    text += r.from + "=" + r.to;
  }
  return text;
}

} // namespace kestrani
