#include "xml/byte_scan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <utility>
#include <vector>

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
    }
  }
}

// Random texts of the bytes that matter, against a byte-by-byte count.
TEST(ByteScan, CountsMarkupLikeAPlainLoop) {
  std::mt19937 random(7);
  const std::string alphabet = "<>/[x";
  for (int round = 0; round < 2000; ++round) {
    std::string text(random() % (round < 1000 ? 80 : 5000), 'x');
    for (char& c : text)
      c = alphabet[random() % alphabet.size()];
    MarkupCounts expected;
    for (size_t i = 0; i < text.size(); ++i) {
      const bool next_is = i + 1 < text.size();
      expected.open += text[i] == '<';
      expected.close += text[i] == '<' && next_is && text[i + 1] == '/';
      expected.self_close += text[i] == '/' && next_is && text[i + 1] == '>';
      expected.bracket |= text[i] == '[';
    }
    const MarkupCounts counts = count_markup(text);
    ASSERT_EQ(counts.open, expected.open) << text;
    ASSERT_EQ(counts.close, expected.close) << text;
    ASSERT_EQ(counts.self_close, expected.self_close) << text;
    ASSERT_EQ(counts.bracket, expected.bracket) << text;
  }
  // Past 255 blocks of matches: the lane counters must be flushed.
  std::string many;
  for (int i = 0; i < 3000; ++i)
    many += "</>";
  const MarkupCounts counts = count_markup(many);
  EXPECT_EQ(counts.open, 3000u);
  EXPECT_EQ(counts.close, 3000u);
  EXPECT_EQ(counts.self_close, 3000u);
  EXPECT_FALSE(counts.bracket);
}

// The cuts and last ">" of every piece, against a byte-by-byte scan, in random
// texts crossing many 64-byte blocks, with and without quote awareness.
TEST(ByteScan, PieceScannerCutsLikeAByteByByteScan) {
  std::mt19937 random(11);
  for (int round = 0; round < 3000; ++round) {
    // Few quotes in some texts, so that long stretches sit inside quotes.
    const std::string alphabet =
        round % 3 == 0 ? "<<>>\"xxxxxxxx" : "<>xxxxxxxxxxxxxxxxxxxxxxxxx\"";
    std::string text(random() % (round < 1500 ? 100 : 700), 'x');
    for (char& c : text)
      c = alphabet[random() % alphabet.size()];
    for (bool quote_aware : {false, true}) {
      std::vector<std::pair<size_t, size_t>> expected;
      bool in_quotes = false;
      size_t last_gt = std::string::npos;
      for (size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || (text[i] == '<' && !in_quotes)) {
          expected.emplace_back(i, last_gt);
          last_gt = std::string::npos;
        } else if (text[i] == '>') {
          last_gt = i;
        } else if (text[i] == '"' && quote_aware) {
          in_quotes = !in_quotes;
        }
      }
      std::vector<std::pair<size_t, size_t>> cuts;
      PieceScanner scanner(text, quote_aware);
      size_t from = 0;
      while (true) {
        size_t gt = 0;
        const size_t cut = scanner.next_cut(from, gt);
        cuts.emplace_back(cut, gt);
        if (cut >= text.size())
          break;
        from = cut + 1;
      }
      ASSERT_EQ(cuts, expected) << quote_aware << " " << text;
    }
  }
}

} // namespace
} // namespace kestrani
