#include "xml/utf8_valid.h"

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kestrani {
namespace {

bool is_continuation(unsigned char byte) {
  return (byte & 0xC0) == 0x80;
}

} // namespace

bool is_valid_utf8(std::string_view text) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const size_t size = text.size();
  size_t pos = 0;
  while (pos < size) {
#if defined(__SSE2__)
    if (pos + 16 <= size) {
      const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + pos));
      const int mask = _mm_movemask_epi8(block);
      if (mask == 0) {
        pos += 16;
        continue;
      }
      pos += static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
    }
#endif
    if (pos + 8 <= size) {
      uint64_t block;
      std::memcpy(&block, bytes + pos, 8);
      if ((block & 0x8080808080808080ULL) == 0) {
        pos += 8;
        continue;
      }
    }
    // Runs of three-byte characters (Chinese text) in a tight loop: one load
    // checks the lead and both continuation bytes; E0 and ED, which have
    // narrower ranges, take the full checks below.
    while (size - pos >= 4) {
      uint32_t word;
      std::memcpy(&word, bytes + pos, 4);
      const unsigned char first = bytes[pos];
      if ((word & 0xC0C0F0) != 0x8080E0 || first == 0xE0 || first == 0xED)
        break;
      pos += 3;
    }
    if (pos >= size)
      break;
    const unsigned char lead = bytes[pos];
    if (lead < 0x80) {
      ++pos;
    } else if (lead < 0xC2) { // continuation byte, or an overlong two-byte form
      return false;
    } else if (lead < 0xE0) {
      if (size - pos < 2 || !is_continuation(bytes[pos + 1]))
        return false;
      pos += 2;
    } else if (lead < 0xF0) {
      if (size - pos < 3)
        return false;
      const unsigned char second = bytes[pos + 1];
      // E0 needs A0..BF (no overlong forms), ED needs 80..9F (no surrogates).
      const unsigned char low = lead == 0xE0 ? 0xA0 : 0x80;
      const unsigned char high = lead == 0xED ? 0x9F : 0xBF;
      if (second < low || second > high || !is_continuation(bytes[pos + 2]))
        return false;
      pos += 3;
    } else if (lead < 0xF5) {
      if (size - pos < 4)
        return false;
      const unsigned char second = bytes[pos + 1];
      // F0 needs 90..BF (no overlong forms), F4 needs 80..8F (at most U+10FFFF).
      const unsigned char low = lead == 0xF0 ? 0x90 : 0x80;
      const unsigned char high = lead == 0xF4 ? 0x8F : 0xBF;
      if (second < low || second > high || !is_continuation(bytes[pos + 2]) ||
          !is_continuation(bytes[pos + 3]))
        return false;
      pos += 4;
    } else {
      return false;
    }
  }
  return true;
}

} // namespace kestrani
