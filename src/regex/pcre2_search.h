#pragma once

// Shared PCRE2 plumbing of RegexMatcher and the crawler's search: the compiled
// pattern (RAII over pcre2_code, JIT-compiled) and one search loop with the
// backtracking limits that keep a hostile subject from hanging a thread.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

struct pcre2_real_code_8;

namespace kestrani::regex_detail {

struct CodeDeleter {
  void operator()(pcre2_real_code_8* code) const;
};

struct CompiledPattern {
  std::unique_ptr<pcre2_real_code_8, CodeDeleter> code;
  uint32_t capture_count = 0;
  bool utf = false;
};

// Compile flags, independent of PCRE2's own constants.
struct CompileOptions {
  bool utf = false;           // UTF-8 mode with "\uXXXX" escapes (else byte mode)
  bool ignore_case = false;   // caseless
  bool multiline = false;     // "^" and "$" at line breaks
  bool dot_all = false;       // "." matches line breaks too
  bool crlf_newlines = false; // CR, LF and CRLF are line breaks (else LF only)
};

// nullptr when the pattern does not compile.
std::shared_ptr<const CompiledPattern> compile_pattern(std::string_view pattern,
                                                       const CompileOptions& options);

enum class SearchEnd {
  finished,    // every match was reported
  hit_limit,   // a limit stopped the search; the matches before it were reported
  invalid_utf, // UTF mode only: the subject is not valid UTF-8; nothing was reported
  failed,      // any other matching error
};

// One match: offsets[2n], offsets[2n + 1] delimit group n (group 0 is the whole
// match); a group that did not take part has both set to kUnset.
inline constexpr size_t kUnset = ~size_t{0};
using MatchCallback = std::function<void(const size_t* offsets, uint32_t groups)>;

// Reports the matches in subject in order: all of them when global (each search
// going on where the previous match ended; after an empty match the next one
// may not be empty at the same place), else only the first. In UTF mode the
// subject is validated once, on the first call, when utf_checked is false.
SearchEnd search(const CompiledPattern& pattern, std::string_view subject, bool global,
                 bool utf_checked, const MatchCallback& on_match);

} // namespace kestrani::regex_detail
