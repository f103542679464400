#include "core/utf8.h"

#include "core/codepage.h"

#include <gtest/gtest.h>

#include <iterator>
#include <random>
#include <string>

namespace kestrani {
namespace {

struct Utf8Case {
  const char* what;
  std::string bytes;
  size_t first_length; // utf8_sequence_length at the first byte; 0 when invalid there
  bool valid;          // the whole of bytes
};

const Utf8Case kUtf8Cases[] = {
    {"ascii", "A", 1, true},
    {"smallest two-byte form", "\xC2\x80", 2, true},
    {"largest two-byte form", "\xDF\xBF", 2, true},
    {"overlong zero", "\xC0\x80", 0, false},
    {"overlong two-byte form", "\xC1\xBF", 0, false},
    {"smallest three-byte form", "\xE0\xA0\x80", 3, true},
    {"overlong three-byte form", "\xE0\x9F\xBF", 0, false},
    {"chinese character", "\xE4\xB8\xAD", 3, true},
    {"last before the surrogates", "\xED\x9F\xBF", 3, true},
    {"high surrogate", "\xED\xA0\x80", 0, false},
    {"low surrogate", "\xED\xBF\xBF", 0, false},
    {"U+FFFF", "\xEF\xBF\xBF", 3, true},
    {"smallest four-byte form", "\xF0\x90\x80\x80", 4, true},
    {"overlong four-byte form", "\xF0\x8F\xBF\xBF", 0, false},
    {"U+10FFFF", "\xF4\x8F\xBF\xBF", 4, true},
    {"past U+10FFFF", "\xF4\x90\x80\x80", 0, false},
    {"lead byte F5", "\xF5\x80\x80\x80", 0, false},
    {"byte FF", "\xFF", 0, false},
    {"lone continuation byte", "\x80", 0, false},
    {"two-byte form cut short", "\xC3", 0, false},
    {"three-byte form cut short", "\xE4\xB8", 0, false},
    {"four-byte form cut short", "\xF0\x90\x80", 0, false},
    {"ascii as second byte", "\xE4\x41\xAD", 0, false},
    {"ascii as third byte", "\xE4\xB8\x41", 0, false},
    {"ascii as fourth byte", "\xF0\x90\x80\x41", 0, false},
    {"chinese run", "中文中文中文", 3, true},
    {"run ending cut short", "中\xE4\xB8", 3, false},
    {"surrogate inside a run", "中\xED\xA0\x80文", 3, false},
    {"E0 inside a run", "中\xE0\xA0\x80文", 3, true},
};

// Every case at every offset around the eight- and sixteen-byte blocks of the
// fast paths, with ASCII before and after.
TEST(Utf8, EdgeSequencesAtEveryOffset) {
  for (const Utf8Case& c : kUtf8Cases) {
    for (size_t before = 0; before <= 20; ++before) {
      for (size_t after : {0, 1, 3, 17}) {
        const std::string text = std::string(before, 'a') + c.bytes + std::string(after, 'b');
        ASSERT_EQ(is_valid_utf8(text), c.valid)
            << c.what << ", before " << before << " after " << after;
        ASSERT_EQ(utf8_sequence_length(text, before), c.first_length) << c.what;
      }
    }
  }
}

TEST(Utf8, SequenceLengthPastTheEndIsZero) {
  EXPECT_EQ(utf8_sequence_length("", 0), 0u);
  EXPECT_EQ(utf8_sequence_length("ab", 2), 0u);
  EXPECT_EQ(utf8_sequence_length("ab", 7), 0u);
  EXPECT_TRUE(is_valid_utf8(""));
}

// The fast paths against a plain walk over the sequences.
TEST(Utf8, RandomTextAgreesWithTheSequenceWalk) {
  std::mt19937 engine(7);
  const std::string pieces[] = {
      "a",    "<b>",  "中",   "文",          "\xC3\xA9", "\xF0\x9F\x98\x80",
      "\xE4", "\xB8", "\xFF", "\xED\xA0\x80"};
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    const int count = static_cast<int>(engine() % 40);
    for (int i = 0; i < count; ++i)
      text += pieces[engine() % std::size(pieces)];
    ASSERT_EQ(is_valid_utf8(text), sanitize_utf8(text) == text) << round;
  }
}

// The same cases inside texts long enough for the 32-byte blocks of the
// vector path, at every offset across two blocks, after ASCII and after
// Chinese text (so that the blocks before are not ASCII).
TEST(Utf8, EdgeSequencesAtEveryOffsetOfLongTexts) {
  for (const Utf8Case& c : kUtf8Cases) {
    for (const std::string filler : {"a", "\xC3\xA9", "中", "\xF0\x9F\x98\x80"}) {
      for (size_t before = 0; before <= 70; ++before) {
        for (size_t after : {0, 1, 2, 3, 29, 30, 31, 32, 33, 64}) {
          std::string text;
          while (text.size() < before)
            text += filler;
          text += c.bytes;
          text += std::string(after, 'b');
          ASSERT_EQ(is_valid_utf8(text), c.valid)
              << c.what << ", after " << text.size() - c.bytes.size() - after << " bytes of "
              << filler << ", then " << after;
        }
      }
    }
  }
}

bool valid_by_walking(std::string_view text) {
  for (size_t pos = 0; pos < text.size();) {
    const size_t length = utf8_sequence_length(text, pos);
    if (length == 0)
      return false;
    pos += length;
  }
  return true;
}

// Every pair of bytes, every triple after a lead of three or more bytes and
// the four-byte forms around their limits, standing across the boundary of
// two 32-byte blocks.
TEST(Utf8, ShortSequencesAgreeWithTheWalkExhaustively) {
  std::string text(64, 'a');
  auto agrees = [&](std::initializer_list<int> bytes) {
    text.assign(30, 'a');
    for (int byte : bytes)
      text.push_back(static_cast<char>(byte));
    text.append(34 - bytes.size(), 'z');
    return is_valid_utf8(text) == valid_by_walking(text);
  };
  for (int a = 0x80; a < 0x100; ++a) {
    for (int b = 0; b < 0x100; ++b) {
      ASSERT_TRUE(agrees({a, b})) << a << " " << b;
      if (a < 0xE0)
        continue;
      for (int c = 0; c < 0x100; ++c) {
        ASSERT_TRUE(agrees({a, b, c})) << a << " " << b << " " << c;
        if (a < 0xF0 || (c != 0x80 && c != 0xBF && c != 0x41 && c != 0xC0))
          continue;
        for (int d : {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0xBF, 0xC0, 0xFF})
          ASSERT_TRUE(agrees({a, b, c, d})) << a << " " << b << " " << c << " " << d;
      }
    }
  }
}

TEST(Utf8, LongRandomTextAgreesWithTheSequenceWalk) {
  std::mt19937 engine(11);
  const std::string pieces[] = {
      "a",    "<b>",  "中",       "文",           "\xC3\xA9",        "\xF0\x9F\x98\x80",
      "\xE4", "\xB8", "\xFF",     "\xED\xA0\x80", "\xF4\x90",        "\xE0\x9F",
      "\xC1", "\x80", "\xF0\x8F", "\xEF\xBF\xBF", "\xF4\x8F\xBF\xBF"};
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    const int count = static_cast<int>(engine() % 120);
    // Mostly valid pieces, now and then one that may not be.
    for (int i = 0; i < count; ++i)
      text += pieces[engine() % (engine() % 8 == 0 ? std::size(pieces) : 4)];
    ASSERT_EQ(is_valid_utf8(text), sanitize_utf8(text) == text) << round;
  }
}

} // namespace
} // namespace kestrani
