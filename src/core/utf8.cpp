#include "core/utf8.h"

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace kestrani {
namespace {

bool is_continuation(unsigned char byte) {
  return (byte & 0xC0) == 0x80;
}

#if defined(__x86_64__)
// 32 bytes at a time where the processor has AVX2: each byte is judged from
// itself and the three before it with table look-ups, the way of Keiser and
// Lemire ("Validating UTF-8 in less than one instruction per byte", 2021).
// Three tables, indexed by the high and low half of the byte before and the
// high half of the byte itself, each give the faults that pair could be; a
// fault stands when all three agree. A continuation that the lead two or
// three bytes back asks for cancels the "two continuations" fault.
namespace avx2 {

constexpr uint8_t kTooShort = 1 << 0;     // a lead, then no continuation
constexpr uint8_t kTooLong = 1 << 1;      // ASCII, then a continuation
constexpr uint8_t kOverlong3 = 1 << 2;    // E0, then 80..9F
constexpr uint8_t kTooLarge = 1 << 3;     // F4..FF, then 90..BF
constexpr uint8_t kSurrogate = 1 << 4;    // ED, then A0..BF
constexpr uint8_t kOverlong2 = 1 << 5;    // C0 or C1, then a continuation
constexpr uint8_t kTooLarge1000 = 1 << 6; // F5..FF, then 80..8F
constexpr uint8_t kOverlong4 = 1 << 6;    // F0, then 80..8F
constexpr uint8_t kTwoConts = 1 << 7;     // a continuation, then another
constexpr uint8_t kCarry = kTooShort | kTooLong | kTwoConts;

__attribute__((target("avx2"))) __m256i table(const uint8_t (&entries)[16]) {
  const __m128i half = _mm_loadu_si128(reinterpret_cast<const __m128i*>(entries));
  return _mm256_broadcastsi128_si256(half);
}

// The bytes of input moved on by n, the last n of previous filling in.
template <int n> __attribute__((target("avx2"))) __m256i before(__m256i input, __m256i previous) {
  return _mm256_alignr_epi8(input, _mm256_permute2x128_si256(previous, input, 0x21), 16 - n);
}

struct Tables {
  __m256i first_high;
  __m256i first_low;
  __m256i second_high;
  __m256i incomplete_limit;
};

struct State {
  __m256i previous;   // the block before
  __m256i incomplete; // its last bytes that open a sequence it does not finish
  __m256i faults;
};

__attribute__((target("avx2"))) inline void check(State& state, const Tables& tables,
                                                  __m256i input) {
  if (_mm256_movemask_epi8(input) == 0) {
    // ASCII: only a sequence left open by the block before is at fault.
    state.faults = _mm256_or_si256(state.faults, state.incomplete);
  } else {
    const __m256i nibble = _mm256_set1_epi8(0x0F);
    const __m256i previous1 = before<1>(input, state.previous);
    const __m256i special = _mm256_and_si256(
        _mm256_and_si256(
            _mm256_shuffle_epi8(tables.first_high,
                                _mm256_and_si256(_mm256_srli_epi16(previous1, 4), nibble)),
            _mm256_shuffle_epi8(tables.first_low, _mm256_and_si256(previous1, nibble))),
        _mm256_shuffle_epi8(tables.second_high,
                            _mm256_and_si256(_mm256_srli_epi16(input, 4), nibble)));
    // Only a lead of three or four bytes stays at 0x80 or more.
    const __m256i third =
        _mm256_subs_epu8(before<2>(input, state.previous), _mm256_set1_epi8(0x60));
    const __m256i fourth =
        _mm256_subs_epu8(before<3>(input, state.previous), _mm256_set1_epi8(0x70));
    const __m256i wanted =
        _mm256_and_si256(_mm256_or_si256(third, fourth), _mm256_set1_epi8(static_cast<char>(0x80)));
    state.faults = _mm256_or_si256(state.faults, _mm256_xor_si256(wanted, special));
    state.incomplete = _mm256_subs_epu8(input, tables.incomplete_limit);
  }
  state.previous = input;
}

__attribute__((target("avx2"))) bool valid(const unsigned char* bytes, size_t size) {
  static constexpr uint8_t kFirstHigh[16] = {kTooLong,
                                             kTooLong,
                                             kTooLong,
                                             kTooLong,
                                             kTooLong,
                                             kTooLong,
                                             kTooLong,
                                             kTooLong,
                                             kTwoConts,
                                             kTwoConts,
                                             kTwoConts,
                                             kTwoConts,
                                             kTooShort | kOverlong2,
                                             kTooShort,
                                             kTooShort | kOverlong3 | kSurrogate,
                                             kTooShort | kTooLarge | kTooLarge1000 | kOverlong4};
  static constexpr uint8_t kFirstLow[16] = {kCarry | kOverlong3 | kOverlong2 | kOverlong4,
                                            kCarry | kOverlong2,
                                            kCarry,
                                            kCarry,
                                            kCarry | kTooLarge,
                                            kCarry | kTooLarge | kTooLarge1000,
                                            kCarry | kTooLarge | kTooLarge1000,
                                            kCarry | kTooLarge | kTooLarge1000,
                                            kCarry | kTooLarge | kTooLarge1000,
                                            kCarry | kTooLarge | kTooLarge1000,
                                            kCarry | kTooLarge | kTooLarge1000,
                                            kCarry | kTooLarge | kTooLarge1000,
                                            kCarry | kTooLarge | kTooLarge1000,
                                            kCarry | kTooLarge | kTooLarge1000 | kSurrogate,
                                            kCarry | kTooLarge | kTooLarge1000,
                                            kCarry | kTooLarge | kTooLarge1000};
  static constexpr uint8_t kSecondHigh[16] = {
      kTooShort,
      kTooShort,
      kTooShort,
      kTooShort,
      kTooShort,
      kTooShort,
      kTooShort,
      kTooShort,
      kTooLong | kOverlong2 | kTwoConts | kOverlong3 | kTooLarge1000 | kOverlong4,
      kTooLong | kOverlong2 | kTwoConts | kOverlong3 | kTooLarge,
      kTooLong | kOverlong2 | kTwoConts | kSurrogate | kTooLarge,
      kTooLong | kOverlong2 | kTwoConts | kSurrogate | kTooLarge,
      kTooShort,
      kTooShort,
      kTooShort,
      kTooShort};
  // A block that ends inside a sequence: its last three bytes above these.
  static constexpr uint8_t kIncomplete[32] = {
      0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,     0xFF,     0xFF,    0xFF,
      0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,     0xFF,     0xFF,    0xFF,
      0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xF0 - 1, 0xE0 - 1, 0xC0 - 1};
  const Tables tables{table(kFirstHigh), table(kFirstLow), table(kSecondHigh),
                      _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kIncomplete))};
  State state{_mm256_setzero_si256(), _mm256_setzero_si256(), _mm256_setzero_si256()};
  size_t pos = 0;
  for (; pos + 32 <= size; pos += 32)
    check(state, tables, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + pos)));
  // The tail, padded with ASCII: a sequence it cuts short shows as too short.
  unsigned char tail[32] = {};
  std::memcpy(tail, bytes + pos, size - pos);
  check(state, tables, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(tail)));
  const __m256i faults = _mm256_or_si256(state.faults, state.incomplete);
  return _mm256_testz_si256(faults, faults);
}

bool available() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}

} // namespace avx2
#endif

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
#if defined(__x86_64__)
  if (size >= 16 && avx2::available())
    return avx2::valid(bytes, size);
#endif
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
