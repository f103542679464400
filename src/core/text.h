#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kestrani {

// Text helpers over UTF-8. "Case-insensitive" always means ASCII letters only.

// Removes half-width blanks and the full-width blank U+3000 from both ends;
// tabs and line breaks stay.
std::string trim(std::string_view text);

std::string to_lower_ascii(std::string_view text);

// Position of the first occurrence of needle at or after from, ASCII letters
// compared without case; npos when there is none. An empty needle is found at from.
size_t find_nocase(std::string_view haystack, std::string_view needle, size_t from = 0);

bool contains(std::string_view haystack, std::string_view needle);
bool contains_nocase(std::string_view haystack, std::string_view needle);
bool starts_with_nocase(std::string_view text, std::string_view prefix);

// Replaces every occurrence of from, left to right, without rescanning replaced text.
std::string replace_all(std::string_view text, std::string_view from, std::string_view to);
std::string replace_all_nocase(std::string_view text, std::string_view from, std::string_view to);
// replace_all on text itself; text is left as it is (no copy) when from does not occur.
void replace_in_place(std::string& text, std::string_view from, std::string_view to);

// The part before the first separator / after the last one; empty when the
// separator does not occur.
std::string text_before_first(std::string_view text, std::string_view separator);
std::string text_after_last(std::string_view text, std::string_view separator);

// Case-sensitive cut between the first left marker and the first right marker
// after it. An empty left marker cuts from the start, an empty right marker to the end.
std::string text_between(std::string_view text, std::string_view left, std::string_view right);

// Case-insensitive cut between two markers; "#引号" in a marker stands for a double quote.
std::string find_between(std::string_view text, std::string_view left, std::string_view right);

// A CSV field in double quotes, a double quote inside written twice.
std::string csv_quoted(std::string_view value);

// The parts one after another with one blank between two.
std::string join_with_blanks(const std::vector<std::string>& parts);

// Leading spaces, tabs and line breaks are skipped, then an optional sign and the
// longest decimal number; a text that does not start with a number is 0.
double decimal_value(std::string_view text);
long long integer_value(std::string_view text);

} // namespace kestrani
