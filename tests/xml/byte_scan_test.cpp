#include "xml/byte_scan.h"

#include <gtest/gtest.h>

#include <algorithm>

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

} // namespace
} // namespace kestrani
