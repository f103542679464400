#include "xml/byte_scan.h"
#include "xml/utf8_valid.h"

#include "core/codepage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace kestrani {
namespace {

// Every length and position around the sixteen-byte blocks, against the
// standard library's answers.
TEST(ByteScan, AgreesWithTheStandardSearches) {
  for (size_t length = 0; length <= 50; ++length) {
    for (size_t hit = 0; hit <= length; ++hit) {
      std::string text(length, 'x');
      if (hit < length)
        text[hit] = '<';
      if (length > 3)
        text[length / 3] = '<';
      const std::string_view view(text);
      for (size_t from = 0; from <= length + 1; ++from)
        ASSERT_EQ(find_byte(view, '<', from), view.find('<', from)) << text << " " << from;
      ASSERT_EQ(find_last_byte(view, '<'), view.rfind('<')) << text;
      ASSERT_EQ(count_byte(view, '<'),
                static_cast<size_t>(std::count(text.begin(), text.end(), '<')));
    }
  }
}

TEST(ByteScan, CountsPastTheLaneLimit) {
  // More than 255 blocks full of matches: the lane counters must be flushed.
  const std::string text(16 * 300 + 5, '<');
  EXPECT_EQ(count_byte(text, '<'), text.size());
  EXPECT_EQ(count_byte(text, '>'), 0u);
}

bool valid_by_reference(std::string_view text) {
  return sanitize_utf8(text) == text;
}

TEST(Utf8Valid, EdgeSequencesAtEveryOffset) {
  const std::string sequences[] = {"\xC2\x80",
                                   "\xDF\xBF",
                                   "\xC0\x80",
                                   "\xC1\xBF",
                                   "\xE0\xA0\x80",
                                   "\xE0\x9F\xBF",
                                   "\xE4\xB8\xAD",
                                   "\xED\x9F\xBF",
                                   "\xED\xA0\x80",
                                   "\xEF\xBF\xBF",
                                   "\xF0\x90\x80\x80",
                                   "\xF0\x8F\xBF\xBF",
                                   "\xF4\x8F\xBF\xBF",
                                   "\xF4\x90\x80\x80",
                                   "\xF5\x80\x80\x80",
                                   "\xFF",
                                   "\x80",
                                   "\xE4\xB8",
                                   "\xE4\x41\xAD",
                                   "\xF0\x90\x80",
                                   "中文中文中文",
                                   "中\xE4\xB8",
                                   "中\xED\xA0\x80文",
                                   "中\xE0\xA0\x80文"};
  for (const std::string& sequence : sequences) {
    for (size_t before = 0; before <= 20; ++before) {
      for (size_t after : {0, 1, 3, 17}) {
        const std::string text = std::string(before, 'a') + sequence + std::string(after, 'b');
        ASSERT_EQ(is_valid_utf8(text), valid_by_reference(text))
            << "before " << before << " after " << after;
      }
    }
  }
}

TEST(Utf8Valid, RandomTextAgreesWithTheReference) {
  std::mt19937 engine(7);
  const std::string pieces[] = {
      "a",    "<b>",  "中",   "文",          "\xC3\xA9", "\xF0\x9F\x98\x80",
      "\xE4", "\xB8", "\xFF", "\xED\xA0\x80"};
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    const int count = static_cast<int>(engine() % 40);
    for (int i = 0; i < count; ++i)
      text += pieces[engine() % std::size(pieces)];
    ASSERT_EQ(is_valid_utf8(text), valid_by_reference(text)) << round;
  }
}

} // namespace
} // namespace kestrani
