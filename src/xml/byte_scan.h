#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kestrani {

// Byte searches for the XML loader, sixteen bytes at a time where the CPU
// allows. A document is mostly short pieces between "<" bytes, where a call
// into memchr costs more than the search itself.

// Position of the first byte at or after from, or npos.
size_t find_byte(std::string_view text, char byte, size_t from);

// How often "<", "</" and "/>" occur in text: what bounds the elements of a
// document and the room their table takes.
struct MarkupCounts {
  size_t open = 0;       // "<"
  size_t close = 0;      // "</"
  size_t self_close = 0; // "/>"
  bool bracket = false;  // any "[": a CDATA section may start here
};
MarkupCounts count_markup(std::string_view text);

// Cuts a document into pieces at "<" in one pass, noting the last ">" of each
// piece on the way. With quote_aware a double quote toggles a state, starting
// outside quotes, in which "<" does not cut; ">" counts wherever it stands.
// The text is read in blocks of 64 bytes, each turned once into bit masks of
// its cutting "<" and its ">".
class PieceScanner {
public:
  PieceScanner(std::string_view text, bool quote_aware);

  // Scans on from `from` (where the last scan stopped, or one past it; never
  // back) to the next cutting "<": its position, or the text's size when there
  // is none. last_gt is the position of the last ">" before it, npos when none.
  inline size_t next_cut(size_t from, size_t& last_gt);

private:
  void load_block(size_t block);

  std::string_view text_;
  bool quote_aware_;
  bool avx2_ = false;
  size_t block_ = 0; // the block the masks are of
  uint64_t cuts_ = 0;
  uint64_t gts_ = 0;
  uint64_t in_quotes_ = 0; // all ones when the next block starts inside quotes
};

inline size_t PieceScanner::next_cut(size_t from, size_t& last_gt) {
  last_gt = std::string_view::npos;
  const size_t size = text_.size();
  if (from >= size)
    return size;
  size_t block = from / 64;
  // Blocks are read in order: the quote state carries from one to the next.
  while (block_ < block)
    load_block(block_ + 1);
  uint64_t from_here = ~uint64_t{0} << (from % 64);
  while (true) {
    const uint64_t cuts = cuts_ & from_here;
    const uint64_t gts = gts_ & from_here;
    if (cuts != 0) {
      const int cut = __builtin_ctzll(cuts);
      const uint64_t before = gts & ((uint64_t{1} << cut) - 1);
      if (before != 0)
        last_gt = block * 64 + 63 - static_cast<size_t>(__builtin_clzll(before));
      return block * 64 + static_cast<size_t>(cut);
    }
    if (gts != 0)
      last_gt = block * 64 + 63 - static_cast<size_t>(__builtin_clzll(gts));
    ++block;
    if (block * 64 >= size)
      return size;
    load_block(block);
    from_here = ~uint64_t{0};
  }
}

} // namespace kestrani
