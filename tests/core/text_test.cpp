/*
 * Pins down the text helpers on short literals: trimming, replacing, quoting, joining, cutting
 * between markers and reading leading numbers. The helpers work on UTF-8 bytes, so several cases
 * use Chinese text to show that no character is split, and two of them convert to GBK to compare
 * the result there. Larger groups of cases sit in tables whose loop prints the failing input.
 */
#include "core/text.h"

#include "core/codepage.h"

#include <gtest/gtest.h>

#include <tuple>

namespace kestrani {
namespace {

TEST(Trim, RemovesHalfAndFullWidthBlanksOnlyAtBothEnds) {
  EXPECT_EQ(trim("  a b  "), "a b");
  // The full-width blank is the three bytes E3 80 80 and must go as a unit, also when it is mixed
  // with ordinary blanks as it is here in front.
  EXPECT_EQ(trim("\xE3\x80\x80 标题\xE3\x80\x80"), "标题");
  EXPECT_EQ(trim("\tx\r\n"), "\tx\r\n"); // tabs and line breaks stay
  EXPECT_EQ(trim("   "), "");
  EXPECT_EQ(trim(""), "");
}

TEST(ReplaceAll, ReplacesEveryOccurrenceWithoutRescanning) {
  // Each a becomes aa, so three give six. Searching the inserted text again would never come to an
  // end.
  EXPECT_EQ(replace_all("aaa", "a", "aa"), "aaaaaa");
  EXPECT_EQ(replace_all("a,b,,c", ",", ""), "abc");
  // An empty search text matches nowhere and leaves the text as it is.
  EXPECT_EQ(replace_all("abc", "", "x"), "abc");
  EXPECT_EQ(replace_all("Http://X http://x", "http://", "file://"), "Http://X file://x");
  EXPECT_EQ(replace_all_nocase("Http://X HTTP://x", "http://", "f:"), "f:X f:x");
}

TEST(ReplaceAll, InPlaceGivesWhatTheCopyingFormGives) {
  // The rows cover a text that grows, one that shrinks, an empty search text, no match, an empty
  // text and matches at both single characters of a line break mix.
  for (const auto& [text, from, to] : {std::tuple{"aaa", "a", "aa"},
                                       {"a,b,,c", ",", ""},
                                       {"abc", "", "x"},
                                       {"abc", "z", "x"},
                                       {"", "a", "b"},
                                       {"\r\n\r", "\r", ""}}) {
    std::string in_place = text;
    replace_in_place(in_place, from, to);
    EXPECT_EQ(in_place, replace_all(text, from, to)) << text << " / " << from;
  }
}

TEST(ReplaceAll, LeavesChineseCharactersWithSeparatorTrailBytesAlone) {
  // In GBK, 億 is 83 7C and 乗 is 81 5C: a byte-wise replacement of "|" or "\\"
  // over GBK would cut them in half. Over UTF-8 they stay whole.
  const std::string text = "億|乗\\x";
  EXPECT_EQ(replace_all(text, "|", "/"), "億/乗\\x");
  EXPECT_EQ(replace_all(text, "\\", ""), "億|乗x");
  // Replacing first and encoding afterwards is the order that works: the 7C inside the GBK form of
  // 億 is never seen as a bar.
  EXPECT_EQ(utf8_to_gbk(replace_all(text, "|", "")), utf8_to_gbk("億乗\\x"));
}

TEST(CsvQuoted, QuotesAndDoublesQuotesInside) {
  EXPECT_EQ(csv_quoted(""), "\"\"");
  EXPECT_EQ(csv_quoted("a,b"), "\"a,b\"");
  // Each inner quote is doubled and one more is put at either end, so the closing quote of the
  // text shows up as three in a row.
  EXPECT_EQ(csv_quoted("说\"好\""), "\"说\"\"好\"\"\"");
}

TEST(JoinWithBlanks, PutsOneBlankBetweenTwoParts) {
  EXPECT_EQ(join_with_blanks({}), "");
  EXPECT_EQ(join_with_blanks({"a.jpg"}), "a.jpg");
  EXPECT_EQ(join_with_blanks({"a.jpg", "b.jpg", "图.png"}), "a.jpg b.jpg 图.png");
}

TEST(FindNocase, ComparesAsciiLettersOnly) {
  EXPECT_EQ(find_nocase("xxABCxx", "abc"), 2u);
  // The match begins at 2, so a search from 3 sees only BCxx.
  EXPECT_EQ(find_nocase("xxABCxx", "abc", 3), std::string_view::npos);
  EXPECT_EQ(find_nocase("abc", ""), 0u);
  EXPECT_EQ(find_nocase("ab", "abc"), std::string_view::npos);
  EXPECT_EQ(find_nocase("ÀB", "àb"), std::string_view::npos); // not ASCII: exact bytes
}

TEST(TextBeforeAfter, CutAtFirstAndLastSeparator) {
  EXPECT_EQ(text_before_first("1-99", "-"), "1");
  // Without the separator the result is empty, not the whole text. A caller that wants the whole
  // text then has to handle that case itself.
  EXPECT_EQ(text_before_first("≥100", "-"), "");
  EXPECT_EQ(text_after_last("≥100", "≥"), "100");
  EXPECT_EQ(text_after_last("a≥b≥c", "≥"), "c");
  EXPECT_EQ(text_after_last("100", "≥"), "");
  EXPECT_EQ(text_before_first("a-b-c", "-"), "a");
}

TEST(TextBetween, FirstOccurrencesCaseSensitive) {
  struct Case {
    const char* text;
    const char* left;
    const char* right;
    const char* expected;
  };
  // An empty left marker means from the start of the text and an empty right marker means up to
  // its end, so "b=" with "" gives 2. A marker that is given but not found makes the result empty.
  const Case cases[] = {
      {"a=1; b=2", "=", ";", "1"},  {"a=1; b=2", "b=", "", "2"},
      {"a=1; b=2", "", ";", "a=1"}, {"a=1", "=", ";", ""}, // no right marker after the left one
      {"a=1", "x", ";", ""},                               // no left marker
      {"a=1", "", "x", ""},                                // no right marker at all
      {"A=1;", "a=", ";", ""},                             // case counts
  };
  for (const Case& c : cases)
    EXPECT_EQ(text_between(c.text, c.left, c.right), c.expected)
        << c.text << " / " << c.left << " / " << c.right;
}

TEST(FindBetween, IgnoresLetterCaseAndReadsQuoteMarker) {
  const std::string page = R"(<INPUT name="pageCount" VALUE="12"/>)";
  // #引号 inside a marker stands for a double quote, so this searches for value=" and ends at the
  // next quote.
  EXPECT_EQ(find_between(page, "value=#引号", "#引号"), "12");
  EXPECT_EQ(find_between(page, "VALUE=\"", "\"/"), "12");
  EXPECT_EQ(find_between(page, "missing", "\""), "");
  EXPECT_EQ(find_between(page, "value=\"", "missing"), "");
  EXPECT_EQ(find_between("<title >商品名</TITLE>", "<title >", "</title>"), "商品名");
}

TEST(NumberValue, LeadingNumberOfAText) {
  struct Case {
    const char* text;
    double decimal;
    long long integer;
  };
  // Reading stops at the first character that cannot belong to the number, and the integer form
  // cuts toward zero: -3.5 gives -3.
  const Case cases[] = {
      {"12", 12, 12},
      {"1/5", 1, 1},
      {" \t\r\n7 pages", 7, 7},
      {"-3.5", -3.5, -3},
      {"+4", 4, 4},
      {"abc", 0, 0},
      {"", 0, 0},
      {".5", 0.5, 0},
      {"12.75元", 12.75, 12},
      {"  0", 0, 0},
      {"-", 0, 0},
      {"3.", 3, 3},
      {"99999999999999999999999", 1e23, 999999999999999999LL},
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(decimal_value(c.text), c.decimal) << c.text;
    // Only the long run of nines has 20 bytes or more. It does not fit a long long, so its integer
    // column is not compared and just the sign is checked below.
    if (std::string_view(c.text).size() < 20) {
      EXPECT_EQ(integer_value(c.text), c.integer) << c.text;
    }
  }
  EXPECT_GT(integer_value("99999999999999999999999"), 0); // saturates, never wraps
}

} // namespace
} // namespace kestrani
