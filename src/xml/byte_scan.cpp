/*
 * Finds single bytes and counts markup in text, using vector instructions where the platform has
 * them and plain loops for the rest. count_markup hands one position from the widest pass down to
 * the byte loop, so no byte is counted twice. PieceScanner instead works on blocks of 64 bytes,
 * turning each into bit masks of its angle brackets. When it is quote-aware, the quote state
 * passes from one block to the next, so blocks must then be loaded in order.
 */
#include "xml/byte_scan.h"

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace kestrani {

// Where the processor has AVX2, the passes over whole documents take 32 bytes
// at a time.
#if defined(__x86_64__)
namespace {

// Asked once and kept. The functions marked for AVX2 may run only after this returns true, since
// other processors would fault on their instructions.
bool has_avx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}

// Adds up 32 unsigned byte counters. The sum of differences against zero gives one total per 8
// bytes, so even full counters fit: 8 times 255 is 2040 per group.
__attribute__((target("avx2"))) size_t sum_lanes(__m256i lanes) {
  const __m256i sums = _mm256_sad_epu8(lanes, _mm256_setzero_si256());
  return static_cast<size_t>(_mm256_extract_epi64(sums, 0)) +
         static_cast<size_t>(_mm256_extract_epi64(sums, 1)) +
         static_cast<size_t>(_mm256_extract_epi64(sums, 2)) +
         static_cast<size_t>(_mm256_extract_epi64(sums, 3));
}

// count_markup over the whole blocks of 32 (with the byte after each block in
// reach); the position where it stopped.
__attribute__((target("avx2"))) size_t count_markup_avx2(std::string_view text,
                                                         MarkupCounts& counts) {
  const char* data = text.data();
  const size_t size = text.size();
  const __m256i lt = _mm256_set1_epi8('<');
  const __m256i slash = _mm256_set1_epi8('/');
  const __m256i gt = _mm256_set1_epi8('>');
  const __m256i bracket = _mm256_set1_epi8('[');
  __m256i brackets = _mm256_setzero_si256();
  size_t pos = 0;
  // A round reads 33 bytes, because next starts one byte after here. A text of 32 bytes gets no
  // round; one of 33 gets one and leaves its last byte to the caller.
  while (pos + 33 <= size) {
    __m256i opens = _mm256_setzero_si256();
    __m256i closes = _mm256_setzero_si256();
    __m256i self_closes = _mm256_setzero_si256();
    // A lane grows by at most one per round, so after 255 rounds it could be full and must be
    // summed before it wraps to 0.
    for (int round = 0; round < 255 && pos + 33 <= size; ++round, pos += 32) {
      const __m256i here = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + pos));
      const __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + pos + 1));
      const __m256i is_lt = _mm256_cmpeq_epi8(here, lt);
      brackets = _mm256_or_si256(brackets, _mm256_cmpeq_epi8(here, bracket));
      // A match is a lane of all ones, which is -1, so subtracting it adds one.
      opens = _mm256_sub_epi8(opens, is_lt);
      // The shifted block also catches a pair split across two blocks, with its first byte in the
      // last lane.
      closes = _mm256_sub_epi8(closes, _mm256_and_si256(is_lt, _mm256_cmpeq_epi8(next, slash)));
      self_closes = _mm256_sub_epi8(self_closes, _mm256_and_si256(_mm256_cmpeq_epi8(here, slash),
                                                                  _mm256_cmpeq_epi8(next, gt)));
    }
    counts.open += sum_lanes(opens);
    counts.close += sum_lanes(closes);
    counts.self_close += sum_lanes(self_closes);
  }
  counts.bracket = !_mm256_testz_si256(brackets, brackets);
  return pos;
}

// Bit i stands for byte i of the 64. The masks become unsigned 32-bit values first; widened as a
// signed int, a match at byte 31 would set all the upper bits.
__attribute__((target("avx2"))) uint64_t match_bits_avx2(__m256i low, __m256i high, char byte) {
  const __m256i needle = _mm256_set1_epi8(byte);
  const uint32_t low_bits =
      static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(low, needle)));
  const uint32_t high_bits =
      static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(high, needle)));
  return static_cast<uint64_t>(low_bits) | static_cast<uint64_t>(high_bits) << 32;
}

// The "<", ">" and double quote masks of 64 bytes.
__attribute__((target("avx2"))) void match_block_avx2(const char* bytes, uint64_t& lts,
                                                      uint64_t& gts, uint64_t& quotes) {
  const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes));
  const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + 32));
  lts = match_bits_avx2(low, high, '<');
  gts = match_bits_avx2(low, high, '>');
  quotes = match_bits_avx2(low, high, '"');
}

} // namespace
#endif

#if defined(__SSE2__)
namespace {

// Bit i is set when byte i equals the needle. Sixteen bytes must be readable at this address.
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
    // The lowest set bit is the earliest match: a mask with bits 3 and 5 set gives pos + 3. The
    // count of trailing zeros is undefined for 0, which the condition rules out.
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

// A closing tag counts in open as well as in close: "<a><b/></a>" gives open 3, close 1 and
// self_close 1. With AVX2, a text of 120 bytes is counted to 96 by the first pass, to 112 by the
// second and to the end by the loop.
MarkupCounts count_markup(std::string_view text) {
  MarkupCounts counts;
  const char* data = text.data();
  const size_t size = text.size();
  size_t pos = 0;
#if defined(__x86_64__)
  if (has_avx2())
    pos = count_markup_avx2(text, counts);
#endif
#if defined(__SSE2__)
  // Each block is compared with the block one byte further on for the pairs;
  // per-lane counters, summed before any of them can overflow.
  const __m128i lt = _mm_set1_epi8('<');
  const __m128i slash = _mm_set1_epi8('/');
  const __m128i gt = _mm_set1_epi8('>');
  const __m128i bracket = _mm_set1_epi8('[');
  __m128i brackets = _mm_setzero_si128();
  // Each half totals at most 2040, so the low 32 bits of each hold it.
  auto sum = [](__m128i lanes) {
    const __m128i sums = _mm_sad_epu8(lanes, _mm_setzero_si128());
    return static_cast<size_t>(_mm_cvtsi128_si32(sums)) +
           static_cast<size_t>(_mm_cvtsi128_si32(_mm_unpackhi_epi64(sums, sums)));
  };
  while (pos + 17 <= size) {
    __m128i opens = _mm_setzero_si128();
    __m128i closes = _mm_setzero_si128();
    __m128i self_closes = _mm_setzero_si128();
    for (int round = 0; round < 255 && pos + 17 <= size; ++round, pos += 16) {
      const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + pos));
      const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + pos + 1));
      const __m128i is_lt = _mm_cmpeq_epi8(here, lt);
      brackets = _mm_or_si128(brackets, _mm_cmpeq_epi8(here, bracket));
      opens = _mm_sub_epi8(opens, is_lt);
      closes = _mm_sub_epi8(closes, _mm_and_si128(is_lt, _mm_cmpeq_epi8(next, slash)));
      self_closes = _mm_sub_epi8(
          self_closes, _mm_and_si128(_mm_cmpeq_epi8(here, slash), _mm_cmpeq_epi8(next, gt)));
    }
    counts.open += sum(opens);
    counts.close += sum(closes);
    counts.self_close += sum(self_closes);
  }
  // Combined with the old value, so a bracket found by the AVX2 pass is not lost.
  counts.bracket |= _mm_movemask_epi8(brackets) != 0;
#endif
  for (; pos < size; ++pos) {
    // A "<" or "/" as the very last byte has no partner and must not read past the end.
    const bool has_next = pos + 1 < size;
    if (data[pos] == '<') {
      ++counts.open;
      counts.close += has_next && data[pos + 1] == '/';
    } else if (data[pos] == '/') {
      counts.self_close += has_next && data[pos + 1] == '>';
    } else if (data[pos] == '[') {
      counts.bracket = true;
    }
  }
  return counts;
}

namespace {

// Bit i is the parity of the bits 0..i: set between an opening quote and the
// one that closes it.
uint64_t prefix_parity(uint64_t bits) {
  // Doubling shifts spread each bit to all higher positions in six steps. Quotes at bits 2 and 5
  // give bits 2, 3 and 4: the opening quote is included, the closing one is not.
  for (int shift = 1; shift < 64; shift *= 2)
    bits ^= bits << shift;
  return bits;
}

} // namespace

PieceScanner::PieceScanner(std::string_view text, bool quote_aware)
    : text_(text), quote_aware_(quote_aware) {
#if defined(__x86_64__)
  avx2_ = has_avx2();
#endif
  load_block(0);
}

void PieceScanner::load_block(size_t block) {
  // The start must not lie beyond the text, as the unsigned subtraction below would wrap. It may
  // equal the size: block 2 of a 128-byte text is all padding.
  const size_t start = block * 64;
  const char* bytes = text_.data() + start;
  char tail[64];
  if (text_.size() - start < 64) {
    // The last, short block: padded with bytes that match nothing.
    std::memset(tail, 0, sizeof tail);
    if (text_.size() > start)
      std::memcpy(tail, bytes, text_.size() - start);
    bytes = tail;
  }
  uint64_t lts = 0;
  uint64_t gts = 0;
  uint64_t quotes = 0;
#if defined(__x86_64__)
  if (avx2_)
    match_block_avx2(bytes, lts, gts, quotes);
  else
#endif
#if defined(__SSE2__)
  {
    const __m128i lt = _mm_set1_epi8('<');
    const __m128i gt = _mm_set1_epi8('>');
    const __m128i quote = _mm_set1_epi8('"');
    // Handles 16 of the 64 bytes, and the shift puts part 3 at bits 48 to 63. The cast to 64 bits
    // comes before the shift, which would not fit in 32.
    auto part = [&](int index) {
      const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16 * index));
      auto bits = [&](__m128i needle) {
        return static_cast<uint64_t>(
                   static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, needle))))
               << (16 * index);
      };
      lts |= bits(lt);
      gts |= bits(gt);
      quotes |= bits(quote);
    };
    part(0);
    part(1);
    part(2);
    part(3);
  }
#else
  for (int i = 0; i < 64; ++i) {
    lts |= static_cast<uint64_t>(bytes[i] == '<') << i;
    gts |= static_cast<uint64_t>(bytes[i] == '>') << i;
    quotes |= static_cast<uint64_t>(bytes[i] == '"') << i;
  }
#endif
  cuts_ = lts;
  gts_ = gts;
  if (quote_aware_) {
    // With no quote in the block and none open before it, the mask of quoted bytes would be zero,
    // so the work is skipped.
    if (quotes != 0 || in_quotes_ != 0) {
      // An open quote from the block before flips the whole mask. With one quote at bit 3, bits 0
      // to 2 are then inside: a "<" at bit 1 is dropped and one at bit 10 stays. Only cuts_ is
      // filtered; gts_ keeps a quoted ">".
      const uint64_t inside = prefix_parity(quotes) ^ in_quotes_;
      cuts_ &= ~inside;
      // Spreads the state of the last byte over all 64 bits, all ones or zero, ready for the next
      // block.
      in_quotes_ = 0 - (inside >> 63);
    }
  }
  block_ = block;
}

} // namespace kestrani
