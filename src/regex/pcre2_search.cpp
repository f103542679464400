#include "regex/pcre2_search.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

namespace kestrani::regex_detail {
namespace {

// Bounds on one pcre2_match call. The match limit caps backtracking (a lazy
// pattern that never completes on a large page); the depth and heap limits
// apply where the interpreter runs instead of JIT code.
constexpr uint32_t kMatchLimit = 5'000'000;
constexpr uint32_t kDepthLimit = 250'000;
constexpr uint32_t kHeapLimitKib = 64 * 1024;
constexpr size_t kJitStackMin = 32 * 1024;
constexpr size_t kJitStackMax = 1024 * 1024;

struct MatchDataDeleter {
  void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};
struct MatchContextDeleter {
  void operator()(pcre2_match_context* context) const { pcre2_match_context_free(context); }
};
struct CompileContextDeleter {
  void operator()(pcre2_compile_context* context) const { pcre2_compile_context_free(context); }
};
struct JitStackDeleter {
  void operator()(pcre2_jit_stack* stack) const { pcre2_jit_stack_free(stack); }
};

bool is_utf_error(int rc) {
  return rc <= PCRE2_ERROR_UTF8_ERR1 && rc >= PCRE2_ERROR_UTF8_ERR21;
}

bool is_limit_error(int rc) {
  return rc == PCRE2_ERROR_MATCHLIMIT || rc == PCRE2_ERROR_DEPTHLIMIT ||
         rc == PCRE2_ERROR_HEAPLIMIT || rc == PCRE2_ERROR_JIT_STACKLIMIT ||
         rc == PCRE2_ERROR_NOMEMORY;
}

// Length of the character starting at pos (1 in byte mode or on a stray byte).
size_t char_length(std::string_view subject, size_t pos, bool utf) {
  if (!utf || pos >= subject.size())
    return 1;
  size_t length = 1;
  while (pos + length < subject.size() &&
         (static_cast<unsigned char>(subject[pos + length]) & 0xC0) == 0x80)
    ++length;
  return length;
}

// The limits and the JIT stack of every search on this thread. The stack is a
// mapping of its full size: made once per thread rather than once per search,
// which would map and unmap a megabyte every time.
pcre2_match_context* thread_match_context() {
  struct Searching {
    std::unique_ptr<pcre2_match_context, MatchContextDeleter> context{
        pcre2_match_context_create(nullptr)};
    std::unique_ptr<pcre2_jit_stack, JitStackDeleter> jit_stack{
        pcre2_jit_stack_create(kJitStackMin, kJitStackMax, nullptr)};
    Searching() {
      if (!context)
        return;
      pcre2_set_match_limit(context.get(), kMatchLimit);
      pcre2_set_depth_limit(context.get(), kDepthLimit);
      pcre2_set_heap_limit(context.get(), kHeapLimitKib);
      if (jit_stack)
        pcre2_jit_stack_assign(context.get(), nullptr, jit_stack.get());
    }
  };
  thread_local Searching searching;
  return searching.context.get();
}

} // namespace

void CodeDeleter::operator()(pcre2_real_code_8* code) const {
  pcre2_code_free(code);
}

std::shared_ptr<const CompiledPattern> compile_pattern(std::string_view pattern,
                                                       const CompileOptions& options) {
  std::unique_ptr<pcre2_compile_context, CompileContextDeleter> context(
      pcre2_compile_context_create(nullptr));
  if (!context)
    return nullptr;
  pcre2_set_newline(context.get(),
                    options.crlf_newlines ? PCRE2_NEWLINE_ANYCRLF : PCRE2_NEWLINE_LF);
  uint32_t flags = 0;
  if (options.utf)
    flags |= PCRE2_UTF | PCRE2_ALT_BSUX | PCRE2_MATCH_UNSET_BACKREF;
  if (options.ignore_case)
    flags |= PCRE2_CASELESS;
  if (options.multiline)
    flags |= PCRE2_MULTILINE;
  else
    flags |= PCRE2_DOLLAR_ENDONLY;
  if (options.dot_all)
    flags |= PCRE2_DOTALL;
  int error = 0;
  PCRE2_SIZE error_offset = 0;
  pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                                   flags, &error, &error_offset, context.get());
  if (!code)
    return nullptr;
  auto compiled = std::make_shared<CompiledPattern>();
  compiled->code.reset(code);
  // Without JIT (an unusual pattern or build) the interpreter runs, under its limits.
  pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);
  pcre2_pattern_info(code, PCRE2_INFO_CAPTURECOUNT, &compiled->capture_count);
  compiled->utf = options.utf;
  return compiled;
}

SearchEnd search(const CompiledPattern& pattern, std::string_view subject, bool global,
                 bool utf_checked, const MatchCallback& on_match) {
  pcre2_code* code = pattern.code.get();
  std::unique_ptr<pcre2_match_data, MatchDataDeleter> data(
      pcre2_match_data_create_from_pattern(code, nullptr));
  pcre2_match_context* const context = thread_match_context();
  if (!data || !context)
    return SearchEnd::failed;

  const auto* bytes = reinterpret_cast<PCRE2_SPTR>(subject.data());
  const size_t size = subject.size();
  // The UTF check of a call runs from its offset to the end of the subject:
  // done on every call it makes a search quadratic, so it is done once.
  uint32_t check = pattern.utf && !utf_checked ? 0 : PCRE2_NO_UTF_CHECK;
  size_t offset = 0;
  uint32_t retry = 0; // set after an empty match
  while (offset <= size) {
    int rc = pcre2_match(code, bytes, size, offset, retry | check, data.get(), context);
    check = PCRE2_NO_UTF_CHECK;
    if (rc == PCRE2_ERROR_NOMATCH) {
      if (retry == 0)
        return SearchEnd::finished;
      // No non-empty match where the empty one was: step over one character.
      retry = 0;
      offset += char_length(subject, offset, pattern.utf);
      continue;
    }
    if (rc < 0) {
      if (is_utf_error(rc))
        return SearchEnd::invalid_utf;
      return is_limit_error(rc) ? SearchEnd::hit_limit : SearchEnd::failed;
    }
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data.get());
    uint32_t pairs = pcre2_get_ovector_count(data.get());
    static_assert(sizeof(PCRE2_SIZE) == sizeof(size_t) && PCRE2_UNSET == kUnset);
    on_match(ovector, pairs);
    if (!global)
      return SearchEnd::finished;
    size_t start = ovector[0];
    size_t end = ovector[1];
    if (end < start || end < offset) // \K in a lookahead: no sound way on
      return SearchEnd::finished;
    retry = end == start ? PCRE2_NOTEMPTY_ATSTART | PCRE2_ANCHORED : 0;
    offset = end;
  }
  return SearchEnd::finished;
}

} // namespace kestrani::regex_detail
