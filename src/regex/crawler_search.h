#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kestrani {

namespace regex_detail {
struct CompiledPattern;
} // namespace regex_detail

// One match of a crawler search: groups[0] is the whole match, groups[n] the
// n-th capture group ("" when that group did not take part).
struct CrawlerMatch {
  std::vector<std::string> groups;

  // Group n, or "" when there is no such group.
  std::string group(size_t n) const { return n < groups.size() ? groups[n] : std::string(); }
};

// A listing-page pattern compiled once for the listing crawler: Perl syntax,
// case-insensitive for ASCII letters, "." matching line breaks too. The
// patterns are ASCII (or literal UTF-8), so they run over the page's UTF-8
// bytes in byte mode, which is twice as fast as UTF mode: a group delimited
// by ASCII or literal UTF-8 text holds whole characters, because the bytes of
// a multi-byte character never equal an ASCII byte. (A bare "." matches one
// byte here, not one character.)
//
// Immutable after construction: one CrawlerPattern may be shared by any number
// of threads; each search uses its own match state.
class CrawlerPattern {
public:
  explicit CrawlerPattern(std::string_view pattern);

  // Whether the pattern compiled; an invalid one finds nothing.
  bool valid() const { return compiled_ != nullptr; }
  const std::string& pattern() const { return pattern_; }

  // All matches in subject, in order, each search going on where the previous
  // match ended. A hostile page cannot hang the caller: when a search step
  // exceeds the backtracking limits, the matches found so far are returned and
  // *hit_limit (when given) is set to true; otherwise it is set to false.
  std::vector<CrawlerMatch> search_all(std::string_view subject, bool* hit_limit = nullptr) const;

private:
  std::string pattern_;
  std::shared_ptr<const regex_detail::CompiledPattern> compiled_;
};

// Compiles pattern and searches subject once; see CrawlerPattern.
std::vector<CrawlerMatch> crawler_search_all(std::string_view pattern, std::string_view subject,
                                             bool* hit_limit = nullptr);

} // namespace kestrani
