// The first line is a pattern, the rest the subject: through RegexMatcher
// (compile, execute, reads, replace) and the crawler's search.

#include "regex/crawler_search.h"
#include "regex/regex_matcher.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t line_end = input.find('\n');
  // Without a line break line_end is npos, so the whole input is the pattern and the subject stays
  // empty.
  const std::string_view pattern = input.substr(0, line_end);
  const std::string_view subject =
      line_end == std::string_view::npos ? std::string_view() : input.substr(line_end + 1);

  kestrani::RegexMatcher matcher;
  // The input's length picks the options, so a given input replays the same way: 6 bytes turn all
  // three on, 5 bytes turn all three off.
  matcher.create(pattern, size % 2 == 0, size % 3 == 0, size % 5 != 0);
  const int count = matcher.execute(subject);
  // Both loops run one past the count to try reads out of range; the caps of 64 and 16 bound the
  // work for inputs with many matches.
  for (int i = 0; i <= count + 1 && i < 64; ++i) {
    (void)matcher.match_text(i);
    for (int j = 0; j <= matcher.submatch_count() + 1 && j < 16; ++j)
      (void)matcher.submatch(i, j);
  }
  (void)matcher.replace(subject, "<$1|$&|$`|$'|$$|$12>");

  bool hit_limit = false;
  (void)kestrani::crawler_search_all(pattern, subject, &hit_limit);
  return 0;
}
