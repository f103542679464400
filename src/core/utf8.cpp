#include "core/utf8.h"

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

size_t utf8_sequence_length(std::string_view text, size_t pos) {
  if (pos >= text.size())
    return 0;
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data()) + pos;
  const size_t left = text.size() - pos;
  const unsigned char lead = bytes[0];
  if (lead < 0x80)
    return 1;
  size_t length;
  // The allowed range of the second byte: narrower after E0 (no overlong
  // forms), ED (no surrogates), F0 (no overlong forms) and F4 (at most U+10FFFF).
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead < 0xC2) { // continuation byte, or an overlong two-byte form
    return 0;
  } else if (lead < 0xE0) {
    length = 2;
  } else if (lead < 0xF0) {
    length = 3;
    low = lead == 0xE0 ? 0xA0 : 0x80;
    high = lead == 0xED ? 0x9F : 0xBF;
  } else if (lead < 0xF5) {
    length = 4;
    low = lead == 0xF0 ? 0x90 : 0x80;
    high = lead == 0xF4 ? 0x8F : 0xBF;
  } else {
    return 0;
  }
  if (left < length || bytes[1] < low || bytes[1] > high)
    return 0;
  for (size_t i = 2; i < length; ++i) {
    if (!is_continuation(bytes[i]))
      return 0;
  }
  return length;
}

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
    // narrower ranges, take the full check.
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
    const size_t length = utf8_sequence_length(text, pos);
    if (length == 0)
      return false;
    pos += length;
  }
  return true;
}

} // namespace kestrani
