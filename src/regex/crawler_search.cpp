/*
 * Compiles a pattern once in byte mode and turns the offsets the shared search loop reports into
 * owned strings, one row of group texts per match. A pattern that does not compile leaves
 * compiled_ null, and a search with it returns no matches and a cleared flag.
 */
#include "regex/crawler_search.h"

#include "regex/pcre2_search.h"

namespace kestrani {

CrawlerPattern::CrawlerPattern(std::string_view pattern) : pattern_(pattern) {
  regex_detail::CompileOptions options;
  options.ignore_case = true;
  options.dot_all = true;
  compiled_ = regex_detail::compile_pattern(pattern, options);
}

std::vector<CrawlerMatch> CrawlerPattern::search_all(std::string_view subject,
                                                     bool* hit_limit) const {
  std::vector<CrawlerMatch> matches;
  if (hit_limit)
    *hit_limit = false;
  if (!compiled_)
    return matches;
  const uint32_t groups = compiled_->capture_count;
  auto on_match = [&](const size_t* offsets, uint32_t pairs) {
    CrawlerMatch match;
    match.groups.reserve(groups + 1);
    for (uint32_t g = 0; g <= groups; ++g) {
      // A pair the match data does not hold counts as unset, so each row has capture_count + 1
      // entries and group numbers stay aligned.
      size_t begin = g < pairs ? offsets[2 * g] : regex_detail::kUnset;
      size_t end = g < pairs ? offsets[2 * g + 1] : regex_detail::kUnset;
      if (begin == regex_detail::kUnset || end < begin || end > subject.size())
        match.groups.emplace_back();
      else
        match.groups.emplace_back(subject.substr(begin, end - begin));
    }
    matches.push_back(std::move(match));
  };
  regex_detail::SearchEnd end = regex_detail::search(*compiled_, subject, true, true, on_match);
  // A search that ends as failed sets the flag too, not only one stopped by a limit.
  if (hit_limit && end != regex_detail::SearchEnd::finished)
    *hit_limit = true;
  return matches;
}

std::vector<CrawlerMatch> crawler_search_all(std::string_view pattern, std::string_view subject,
                                             bool* hit_limit) {
  return CrawlerPattern(pattern).search_all(subject, hit_limit);
}

} // namespace kestrani
