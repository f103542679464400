#include "xml/byte_scan.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kestrani {

#if defined(__SSE2__)
namespace {

int match_mask(const char* at, __m128i needle) {
  const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
  return _mm_movemask_epi8(_mm_cmpeq_epi8(block, needle));
}

} // namespace
#endif

size_t find_byte(std::string_view text, char byte, size_t from) {
  const char* data = text.data();
  const size_t size = text.size();
  size_t pos = from;
#if defined(__SSE2__)
  const __m128i needle = _mm_set1_epi8(byte);
  for (; pos + 16 <= size; pos += 16) {
    if (int mask = match_mask(data + pos, needle))
      return pos + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
  }
#endif
  for (; pos < size; ++pos) {
    if (data[pos] == byte)
      return pos;
  }
  return std::string_view::npos;
}

size_t find_last_byte(std::string_view text, char byte) {
  const char* data = text.data();
  size_t end = text.size(); // bytes before end are still to be searched
#if defined(__SSE2__)
  const __m128i needle = _mm_set1_epi8(byte);
  for (; end >= 16; end -= 16) {
    if (int mask = match_mask(data + end - 16, needle))
      return end - 16 + 31 - static_cast<size_t>(__builtin_clz(static_cast<unsigned>(mask)));
  }
#endif
  while (end > 0) {
    --end;
    if (data[end] == byte)
      return end;
  }
  return std::string_view::npos;
}

size_t count_byte(std::string_view text, char byte) {
  size_t count = 0;
  size_t pos = 0;
#if defined(__SSE2__)
  // Each match subtracts -1 from its lane; the lanes are summed before any of
  // them can overflow.
  const __m128i needle = _mm_set1_epi8(byte);
  while (pos + 16 <= text.size()) {
    __m128i lanes = _mm_setzero_si128();
    for (int round = 0; round < 255 && pos + 16 <= text.size(); ++round, pos += 16) {
      const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + pos));
      lanes = _mm_sub_epi8(lanes, _mm_cmpeq_epi8(block, needle));
    }
    const __m128i sums = _mm_sad_epu8(lanes, _mm_setzero_si128());
    count += static_cast<size_t>(_mm_cvtsi128_si32(sums)) +
             static_cast<size_t>(_mm_cvtsi128_si32(_mm_unpackhi_epi64(sums, sums)));
  }
#endif
  for (; pos < text.size(); ++pos)
    count += text[pos] == byte;
  return count;
}

} // namespace kestrani
