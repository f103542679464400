/*
 * Runs one pattern over UTF-8 text, either building a replaced copy or keeping the matches as
 * strings to be read by number. Setting a pattern takes its compiled form from a small cache per
 * thread. Both kinds of search first run over the text as given; if that is not valid UTF-8, they
 * run again over a repaired copy. They differ when a search stops early: replacing gives up its
 * result, while executing keeps what it found. The read methods work on the last kept list, so a
 * pattern must be set and executed first.
 */
#include "regex/regex_matcher.h"

#include "core/codepage.h"
#include "regex/pcre2_search.h"

#include <deque>
#include <utility>

namespace kestrani {
namespace regex_detail {

// The kept matches of one execute: group texts per match, "" for groups that
// did not take part.
struct MatchList {
  // Indexed by match, then by group, with the whole match at 0. The texts are copies, so they stay
  // readable after the searched text is gone.
  std::vector<std::vector<std::string>> matches;
};

} // namespace regex_detail

namespace {

using regex_detail::SearchEnd;

// Group begin..end of text; "" for a group that did not take part.
std::string_view slice(std::string_view text, size_t begin, size_t end) {
  // The offset checks come first because substr throws when its start lies beyond the text.
  if (begin == regex_detail::kUnset || end == regex_detail::kUnset || end < begin ||
      end > text.size())
    return {};
  return text.substr(begin, end - begin);
}

// The patterns this thread compiled last, newest first. A worker alternates
// between a few patterns for every item; compiling (and JIT compiling) them
// again each time would cost more than the searches.
std::shared_ptr<const regex_detail::CompiledPattern>
recently_compiled(const std::string& pattern, const regex_detail::CompileOptions& options) {
  // The key holds only the options that vary between calls. The others are fixed in create; if one
  // of them becomes variable it must join the key, or a pattern compiled with the wrong options
  // would be returned.
  struct Entry {
    std::string pattern;
    bool ignore_case;
    bool multiline;
    std::shared_ptr<const regex_detail::CompiledPattern> compiled;
  };
  constexpr size_t kKept = 8;
  thread_local std::deque<Entry> recent;
  for (auto it = recent.begin(); it != recent.end(); ++it) {
    if (it->pattern == pattern && it->ignore_case == options.ignore_case &&
        it->multiline == options.multiline) {
      // Copied out before the entry moves, since the erase below invalidates the iterator.
      auto compiled = it->compiled;
      if (it != recent.begin()) {
        Entry entry = std::move(*it);
        recent.erase(it);
        recent.push_front(std::move(entry));
      }
      return compiled;
    }
  }
  auto compiled = regex_detail::compile_pattern(pattern, options);
  // A null result is kept as well, so an invalid pattern is not compiled again while its entry
  // lasts.
  recent.push_front(Entry{pattern, options.ignore_case, options.multiline, compiled});
  if (recent.size() > kKept)
    recent.pop_back();
  return compiled;
}

} // namespace

bool RegexMatcher::create(std::string_view pattern, bool ignore_case, bool multiline, bool global) {
  matches_.reset();
  match_count_ = 0;
  global_ = global;
  pattern_ = std::string(pattern);
  regex_detail::CompileOptions options;
  options.utf = true;
  options.ignore_case = ignore_case;
  options.multiline = multiline;
  // With dot_all left off, "." stops at a CR as well as at an LF.
  options.crlf_newlines = true;
  compiled_ = recently_compiled(pattern_, options);
  return true;
}

std::string RegexMatcher::pattern() const {
  return pattern_;
}

bool RegexMatcher::valid() const {
  return compiled_ != nullptr;
}

std::string RegexMatcher::replace(std::string_view text, std::string_view replacement) const {
  if (!compiled_)
    return {};
  std::string repaired;
  std::string out;
  std::string_view subject = text;
  // End of the last match handled; the text before it is already in out.
  size_t copied = 0;
  auto on_match = [&](const size_t* offsets, uint32_t pairs) {
    const size_t begin = offsets[0];
    const size_t end = offsets[1];
    // Copies the unmatched text since the previous match. Replacing \d in "a1b2" with "<$&>"
    // appends "a" and "<1>", then "b" and "<2>".
    out.append(subject.substr(copied, begin - copied));
    for (size_t i = 0; i < replacement.size(); ++i) {
      char c = replacement[i];
      // A "$" at the very end has nothing to select and is copied as it is.
      if (c != '$' || i + 1 >= replacement.size()) {
        out.push_back(c);
        continue;
      }
      char next = replacement[i + 1];
      if (next == '$') {
        out.push_back('$');
        ++i;
      } else if (next == '&') {
        out.append(subject.substr(begin, end - begin));
        ++i;
      } else if (next == '`') {
        out.append(subject.substr(0, begin));
        ++i;
      } else if (next == '\'') {
        out.append(subject.substr(end));
        ++i;
      } else if (next >= '0' && next <= '9') {
        // "$nn" when group nn exists, else "$n" when group n exists, else literal.
        uint32_t groups = compiled_->capture_count;
        uint32_t one = static_cast<uint32_t>(next - '0');
        uint32_t two = 0;
        bool has_two =
            i + 2 < replacement.size() && replacement[i + 2] >= '0' && replacement[i + 2] <= '9';
        if (has_two)
          two = one * 10 + static_cast<uint32_t>(replacement[i + 2] - '0');
        uint32_t group = 0;
        size_t used = 0;
        // Two digits win only if that group exists. With 3 groups, "$12" fails as 12 and becomes
        // group 1 followed by a literal "2"; "$03" is group 3.
        if (has_two && two >= 1 && two <= groups) {
          group = two;
          used = 2;
        } else if (one >= 1 && one <= groups) {
          group = one;
          used = 1;
        }
        // Only the "$" is written here; the next pass copies the digit, so "$0" stays "$0".
        if (used == 0) {
          out.push_back('$');
          continue;
        }
        if (group < pairs)
          out.append(slice(subject, offsets[2 * group], offsets[2 * group + 1]));
        i += used;
      } else {
        out.push_back('$');
      }
    }
    copied = end;
  };
  SearchEnd end = regex_detail::search(*compiled_, text, global_, false, on_match);
  if (end == SearchEnd::invalid_utf) {
    repaired = sanitize_utf8(text);
    // The callback reads subject by reference, so it must point at the repaired text before the
    // second search, whose offsets refer to that text.
    subject = repaired;
    out.clear();
    copied = 0;
    end = regex_detail::search(*compiled_, subject, global_, true, on_match);
  }
  // Returning out here would pass off a partly replaced text as complete.
  if (end != SearchEnd::finished)
    return {};
  // Adds the tail after the last match, or the whole text when nothing matched.
  out.append(subject.substr(copied));
  return out;
}

int RegexMatcher::execute(std::string_view text) {
  // Cleared before the pattern check, so an invalid pattern does not leave the previous matches
  // readable.
  matches_.reset();
  match_count_ = 0;
  if (!compiled_)
    return 0;
  // A new list is filled rather than the old one emptied, because copies of this object may still
  // share the old one.
  auto list = std::make_shared<regex_detail::MatchList>();
  std::string repaired;
  std::string_view subject = text;
  const uint32_t groups = compiled_->capture_count;
  auto on_match = [&](const size_t* offsets, uint32_t pairs) {
    std::vector<std::string> match;
    match.reserve(groups + 1);
    for (uint32_t g = 0; g <= groups; ++g) {
      match.emplace_back(g < pairs ? slice(subject, offsets[2 * g], offsets[2 * g + 1])
                                   : std::string_view());
    }
    list->matches.push_back(std::move(match));
  };
  SearchEnd end = regex_detail::search(*compiled_, text, global_, false, on_match);
  if (end == SearchEnd::invalid_utf) {
    repaired = sanitize_utf8(text);
    subject = repaired;
    list->matches.clear();
    // The UTF check is skipped this time, which relies on sanitize_utf8 returning valid UTF-8.
    end = regex_detail::search(*compiled_, subject, global_, true, on_match);
  }
  // A search stopped by a limit keeps the matches found before it.
  match_count_ = static_cast<int>(list->matches.size());
  matches_ = std::move(list);
  return match_count_;
}

int RegexMatcher::match_count() const {
  return match_count_;
}

std::string RegexMatcher::match_text(int i) const {
  return submatch_or_match(i, 0);
}

std::string RegexMatcher::submatch(int i, int j) const {
  // Group 0 is refused here, as it would give the whole match.
  if (j < 1)
    return {};
  return submatch_or_match(i, j);
}

std::string RegexMatcher::submatch_or_match(int i, int j) const {
  // Match numbers start at 1 and the list at 0, so i is checked before the subtraction below.
  if (!matches_ || i < 1 || i > static_cast<int>(matches_->matches.size()))
    return {};
  const auto& match = matches_->matches[i - 1];
  if (j < 0 || j >= static_cast<int>(match.size()))
    return {};
  return match[j];
}

int RegexMatcher::submatch_count() const {
  if (match_count_ <= 0 || !matches_ || matches_->matches.empty())
    return 0;
  // Every row has the same length, so the first stands for all; one is taken off for the whole
  // match.
  return static_cast<int>(matches_->matches.front().size()) - 1;
}

} // namespace kestrani
