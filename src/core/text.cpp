/*
 * Searches, cuts, replaces and reads numbers over the bytes of UTF-8 text. Case folding touches
 * only A to Z, so the bytes of longer characters must match exactly and lengths stay the same.
 * find_nocase carries the case-insensitive tests, cut and replacement, and one loop serves both
 * kinds of replacement. The cuts give an empty string both for a missing marker and for nothing
 * beside or between the markers, so a caller cannot tell these apart.
 */
#include "core/text.h"

#include <cmath>
#include <cstdlib>

namespace kestrani {
namespace {

constexpr std::string_view kFullWidthBlank = "\xE3\x80\x80"; // U+3000

char lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// The loop behind both replacements; find returns the next match at or after a position, or npos.
// Matches do not overlap: "aaa" with "aa" replaced by "b" gives "ba".
template <typename Find>
std::string replace_with(std::string_view text, std::string_view from, std::string_view to,
                         Find find) {
  // An empty from would match at pos without moving it on, and the loop would never end.
  if (from.empty())
    return std::string(text);
  std::string out;
  out.reserve(text.size());
  size_t pos = 0;
  while (true) {
    size_t hit = find(text, from, pos);
    if (hit == std::string_view::npos)
      break;
    out.append(text.substr(pos, hit - pos));
    out.append(to);
    pos = hit + from.size();
  }
  out.append(text.substr(pos));
  return out;
}

size_t find_exact(std::string_view haystack, std::string_view needle, size_t from) {
  return haystack.find(needle, from);
}

size_t skip_leading_space(std::string_view text) {
  size_t i = 0;
  while (i < text.size() &&
         (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n'))
    ++i;
  return i;
}

} // namespace

// Both kinds of blank may be mixed, so each end is retried until a pass removes nothing. The
// full-width blank is three bytes and has to go as a whole.
std::string trim(std::string_view text) {
  bool changed = true;
  while (changed && !text.empty()) {
    changed = false;
    if (text.front() == ' ') {
      text.remove_prefix(1);
      changed = true;
    } else if (text.starts_with(kFullWidthBlank)) {
      text.remove_prefix(kFullWidthBlank.size());
      changed = true;
    }
  }
  changed = true;
  while (changed && !text.empty()) {
    changed = false;
    if (text.back() == ' ') {
      text.remove_suffix(1);
      changed = true;
    } else if (text.ends_with(kFullWidthBlank)) {
      text.remove_suffix(kFullWidthBlank.size());
      changed = true;
    }
  }
  return std::string(text);
}

std::string to_lower_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    c = lower(c);
  return out;
}

size_t find_nocase(std::string_view haystack, std::string_view needle, size_t from) {
  if (from > haystack.size())
    return std::string_view::npos;
  if (needle.empty())
    return from;
  if (needle.size() > haystack.size())
    return std::string_view::npos;
  const char first = lower(needle[0]);
  // The sum is compared rather than a difference, so a from near the end cannot wrap below zero.
  // The first byte is tested alone to pass over most positions cheaply.
  for (size_t i = from; i + needle.size() <= haystack.size(); ++i) {
    if (lower(haystack[i]) != first)
      continue;
    size_t k = 1;
    while (k < needle.size() && lower(haystack[i + k]) == lower(needle[k]))
      ++k;
    if (k == needle.size())
      return i;
  }
  return std::string_view::npos;
}

bool contains(std::string_view haystack, std::string_view needle) {
  return haystack.find(needle) != std::string_view::npos;
}

bool contains_nocase(std::string_view haystack, std::string_view needle) {
  return find_nocase(haystack, needle) != std::string_view::npos;
}

// Cutting text to the length of prefix leaves position 0 as the only possible match, so the rest
// of a long text is not searched. An empty prefix gives true.
bool starts_with_nocase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && find_nocase(text.substr(0, prefix.size()), prefix) == 0;
}

std::string replace_all(std::string_view text, std::string_view from, std::string_view to) {
  return replace_with(text, from, to, find_exact);
}

std::string replace_all_nocase(std::string_view text, std::string_view from, std::string_view to) {
  return replace_with(text, from, to, find_nocase);
}

void replace_in_place(std::string& text, std::string_view from, std::string_view to) {
  // Most calls find nothing: chains of them then cost no copy of the text.
  if (!from.empty() && text.find(from) != std::string::npos)
    text = replace_all(text, from, to);
}

std::string text_before_first(std::string_view text, std::string_view separator) {
  size_t at = separator.empty() ? std::string_view::npos : text.find(separator);
  return at == std::string_view::npos ? std::string() : std::string(text.substr(0, at));
}

std::string text_after_last(std::string_view text, std::string_view separator) {
  size_t at = separator.empty() ? std::string_view::npos : text.rfind(separator);
  return at == std::string_view::npos ? std::string()
                                      : std::string(text.substr(at + separator.size()));
}

// The right marker is looked for only after the left one ends, so the two cannot share bytes:
// "a|b|c" with "|" on both sides gives "b".
std::string text_between(std::string_view text, std::string_view left, std::string_view right) {
  size_t start = 0;
  if (!left.empty()) {
    size_t at = text.find(left);
    if (at == std::string_view::npos)
      return {};
    start = at + left.size();
  }
  if (right.empty())
    return std::string(text.substr(start));
  size_t end = text.find(right, start);
  if (end == std::string_view::npos)
    return {};
  return std::string(text.substr(start, end - start));
}

// The markers are decoded first, since start depends on the decoded length of the left one. An
// empty right marker is found right at start and gives an empty result, where text_between would
// run to the end.
std::string find_between(std::string_view text, std::string_view left, std::string_view right) {
  const std::string l = replace_all(left, "#引号", "\"");
  const std::string r = replace_all(right, "#引号", "\"");
  size_t at = find_nocase(text, l);
  if (at == std::string_view::npos)
    return {};
  size_t start = at + l.size();
  size_t end = find_nocase(text, r, start);
  if (end == std::string_view::npos)
    return {};
  return std::string(text.substr(start, end - start));
}

// The extent of the number is settled here, so strtod sees only a sign, digits and a point: "1e5"
// reads as 1, and words such as "inf" as 0.
double decimal_value(std::string_view text) {
  text.remove_prefix(skip_leading_space(text));
  size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-'))
    ++i;
  size_t digits_start = i;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9')
    ++i;
  bool has_int = i > digits_start;
  if (i < text.size() && text[i] == '.') {
    size_t frac_start = i + 1;
    size_t j = frac_start;
    while (j < text.size() && text[j] >= '0' && text[j] <= '9')
      ++j;
    // A point needs digits on at least one side: "5." and ".5" are numbers, a lone "." is not.
    if (j > frac_start || has_int)
      i = j;
    if (j == frac_start && !has_int)
      return 0.0;
  } else if (!has_int) {
    return 0.0;
  }
  std::string number(text.substr(0, i));
  double value = std::strtod(number.c_str(), nullptr);
  // A run of digits too long for a double becomes infinite and counts as 0.
  return std::isfinite(value) ? value : 0.0;
}

long long integer_value(std::string_view text) {
  text.remove_prefix(skip_leading_space(text));
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  long long value = 0;
  constexpr long long kLimit = 100'000'000'000'000'000LL; // saturates instead of overflowing
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
    // Below the limit one more digit keeps value under 10^18, which fits, as does its negative.
    // Digits after that are passed over without being added.
    if (value < kLimit)
      value = value * 10 + (text[i] - '0');
    ++i;
  }
  return negative ? -value : value;
}

std::string csv_quoted(std::string_view value) {
  return "\"" + replace_all(value, "\"", "\"\"") + "\"";
}

// The blank depends on text being non-empty, not on the position of the part: empty parts at the
// front add nothing, while a later one still brings its blank.
std::string join_with_blanks(const std::vector<std::string>& parts) {
  std::string text;
  for (const std::string& part : parts) {
    if (!text.empty())
      text += ' ';
    text += part;
  }
  return text;
}

} // namespace kestrani
