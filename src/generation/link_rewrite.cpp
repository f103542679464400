#include "generation/link_rewrite.h"

#include "core/text.h"

#include <algorithm>
#include <climits>

namespace kestrani {
namespace {

constexpr std::string_view kScheme = "http://";

char lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

struct Entry {
  std::string key; // the link after "http://", in lower case
  size_t order;    // place of its first appearance in the list
};

// The list's links after their scheme, sorted, so that the links sharing a
// prefix with the text at some place form one range that narrows byte by byte.
class LinkIndex {
public:
  explicit LinkIndex(const std::vector<LinkRewrite>& rewrites) {
    entries_.reserve(rewrites.size());
    for (size_t i = 0; i < rewrites.size(); ++i) {
      const std::string& link = rewrites[i].link;
      if (link.size() <= kScheme.size() || !starts_with_nocase(link, kScheme))
        continue; // a link is "http://" and an address
      entries_.push_back({to_lower_ascii(std::string_view(link).substr(kScheme.size())), i});
    }
    std::sort(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) {
      return a.key != b.key ? a.key < b.key : a.order < b.order;
    });
  }

  bool empty() const { return entries_.empty(); }

  // The earliest link of the list whose address starts text (the text after a
  // "http://"); its place in the list and length, or SIZE_MAX.
  std::pair<size_t, size_t> earliest_at(std::string_view text) const {
    size_t best = SIZE_MAX;
    size_t best_length = 0;
    size_t lo = 0;
    size_t hi = entries_.size();
    for (size_t depth = 0; lo < hi; ++depth) {
      // Sorted, a key that ends here comes first in the range.
      if (entries_[lo].key.size() == depth) {
        if (entries_[lo].order < best) {
          best = entries_[lo].order;
          best_length = depth;
        }
        while (lo < hi && entries_[lo].key.size() == depth)
          ++lo;
      }
      if (depth >= text.size() || lo >= hi)
        break;
      const char c = lower(text[depth]);
      auto byte_at = [depth](const Entry& e) { return e.key[depth]; };
      const auto first = entries_.begin() + static_cast<std::ptrdiff_t>(lo);
      const auto last = entries_.begin() + static_cast<std::ptrdiff_t>(hi);
      const auto from = std::partition_point(first, last, [&](const Entry& e) {
        return static_cast<unsigned char>(byte_at(e)) < static_cast<unsigned char>(c);
      });
      const auto to = std::partition_point(from, last, [&](const Entry& e) {
        return static_cast<unsigned char>(byte_at(e)) <= static_cast<unsigned char>(c);
      });
      lo = static_cast<size_t>(from - entries_.begin());
      hi = static_cast<size_t>(to - entries_.begin());
    }
    return {best, best_length};
  }

private:
  std::vector<Entry> entries_;
};

} // namespace

std::string rewrite_links(std::string_view text, const std::vector<LinkRewrite>& rewrites) {
  const LinkIndex index(rewrites);
  if (index.empty())
    return std::string(text);
  std::string out;
  out.reserve(text.size());
  size_t copied = 0;
  size_t at = find_nocase(text, kScheme);
  while (at != std::string_view::npos) {
    const size_t address = at + kScheme.size();
    const auto [order, length] = index.earliest_at(text.substr(address));
    if (order == SIZE_MAX) {
      at = find_nocase(text, kScheme, at + 1);
      continue;
    }
    out.append(text.substr(copied, at - copied));
    out.append(rewrites[order].replacement);
    copied = address + length;
    at = find_nocase(text, kScheme, copied);
  }
  out.append(text.substr(copied));
  return out;
}

} // namespace kestrani
