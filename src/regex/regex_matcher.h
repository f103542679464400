#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kestrani {

namespace regex_detail {
struct CompiledPattern;
struct MatchList;
} // namespace regex_detail

// One regular expression run over UTF-8 text, with all its matches and their
// capture groups read by 1-based numbers. The dialect is ECMAScript-like:
// lazy quantifiers, capture groups, "\uXXXX" escapes (also inside classes, as in
// "([\u4e00-\u9fa5])"), matched as Unicode code points. "." does not match a
// line break.
//
// Nothing throws: an invalid pattern makes execute return 0 and replace return
// the empty text; reads out of range give the empty text. Copies share the
// compiled pattern and the kept matches. One thread per object.
class RegexMatcher {
public:
  // Sets the pattern and the options (each true when omitted): ignore_case
  // (ASCII and Unicode letters), multiline ("^" and "$" at line breaks), global
  // (all matches, not only the first). Drops the kept matches. Returns true:
  // an invalid pattern is only noticed by execute and replace (see valid()).
  bool create(std::string_view pattern, bool ignore_case = true, bool multiline = true,
              bool global = true);

  // The current pattern; "" before create.
  std::string pattern() const;
  // Whether the current pattern compiled.
  bool valid() const;

  // text with its matches (all of them when global) replaced. In the
  // replacement "$1".."$99" is a group ("" when it did not take part), "$&" the
  // match, "$`" / "$'" the text before / after it, "$$" a "$". The empty text
  // when the pattern is invalid or the search hit its limit.
  std::string replace(std::string_view text, std::string_view replacement) const;

  // Searches text and keeps the matches (replacing those of the previous
  // execute); returns their number. A search that exceeds the backtracking
  // limits (a pattern that cannot complete on a large text) stops there and
  // keeps the matches found before.
  int execute(std::string_view text);

  int match_count() const;
  // Whole text of match i (1-based); "" out of range.
  std::string match_text(int i) const;
  // Group j (1-based) of match i (1-based); "" out of range or when the group
  // did not take part.
  std::string submatch(int i, int j) const;
  // Number of capture groups of the first match; 0 when there are no matches.
  int submatch_count() const;

private:
  std::string submatch_or_match(int i, int j) const;

  std::string pattern_;
  std::shared_ptr<const regex_detail::CompiledPattern> compiled_;
  std::shared_ptr<const regex_detail::MatchList> matches_;
  int match_count_ = 0;
  bool global_ = true;
};

} // namespace kestrani
