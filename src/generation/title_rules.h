#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kestrani {

// The listing assistant takes titles of at most 60 GBK bytes (30 Chinese characters).
inline constexpr size_t kTitleMaxGbkBytes = 60;

struct TitleReplacement {
  std::string from; // never empty
  std::string to;   // empty: from is deleted
  bool operator==(const TitleReplacement&) const = default;
};

// What a cleaned title goes through before the package: the replacements in
// order (case-sensitive, every occurrence), then the prefix and suffix, then
// runs of blanks made one and the ends trimmed, then the title fitted to
// max_gbk_bytes.
struct TitleRules {
  std::vector<TitleReplacement> replacements;
  std::string prefix;
  std::string suffix;
  size_t max_gbk_bytes = kTitleMaxGbkBytes;
  bool operator==(const TitleRules&) const = default;
};

struct RuledTitle {
  std::string title;
  bool cut = false; // the title was longer than the limit and lost its end
};

RuledTitle apply_title_rules(std::string_view title, const TitleRules& rules);

// Bytes the text takes in GBK: 1 for ASCII, 2 for a GBK character, and 4 for a
// character GBK lacks (its GB18030 length; a GBK writer puts "?", so a title
// that fits by this count fits either way).
size_t gbk_byte_length(std::string_view utf8);

// The longest start of the text that takes at most max_bytes GBK bytes, cut
// between two characters, never inside one.
std::string fit_gbk_bytes(std::string_view utf8, size_t max_bytes);

// Runs of half-width and full-width blanks become one half-width blank; the
// ends are trimmed.
std::string collapse_blanks(std::string_view text);

// The replacement table as one text: "from=to" lines (a line may end with CR;
// empty lines are skipped). False with error naming the line when a line has
// no "=" or nothing before it.
bool parse_replacement_lines(std::string_view text, std::vector<TitleReplacement>& out,
                             std::string* error = nullptr);
// The table as "from=to" lines joined by separator.
std::string replacement_lines_text(const std::vector<TitleReplacement>& table,
                                   std::string_view separator = "\n");

} // namespace kestrani
