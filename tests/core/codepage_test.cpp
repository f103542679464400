/*
 * Checks the conversions between UTF-8, GBK and UTF-16LE against known bytes. The two GBK
 * directions differ: reading accepts GB18030, which has more characters, while writing is limited
 * to GBK. Bad input does not stop a conversion: it leaves a question mark in GBK output and U+FFFD
 * in Unicode output.
 */
#include "core/codepage.h"

#include <gtest/gtest.h>

namespace kestrani {
namespace {

TEST(Codepage, ChineseTextRoundTripsThroughGbk) {
  const std::string text = "新款女装 连衣裙 ≥100件 ￥12.5";
  const Bytes gbk = utf8_to_gbk(text);
  // Known bytes pin the encoding itself; a round trip alone would also pass if both directions
  // shared a mistake.
  EXPECT_EQ(gbk.substr(0, 4), "\xD0\xC2\xBF\xEE"); // 新款
  EXPECT_EQ(gbk_to_utf8(gbk), text);
}

TEST(Codepage, CharacterGbkLacksBecomesQuestionMark) {
  EXPECT_EQ(utf8_to_gbk("a😀b"), "a?b");
  EXPECT_EQ(utf8_to_gbk("ā"), "\xA8\xA1"); // in GBK
  EXPECT_EQ(utf8_to_gbk("x\xFFy"), "x?y"); // invalid UTF-8 input byte
}

TEST(Codepage, InvalidGbkBytesBecomeReplacementCharacterAndDecodingGoesOn) {
  // The literal is split because a hex escape takes in all hex digits that follow, and b is one.
  EXPECT_EQ(gbk_to_utf8("a\xFF"
                        "b"),
            "a\xEF\xBF\xBD"
            "b");
  // A lead byte at the very end has no trail byte.
  EXPECT_EQ(gbk_to_utf8("ab\xD0"), "ab\xEF\xBF\xBD");
  EXPECT_EQ(gbk_to_utf8(""), "");
}

TEST(Codepage, GbkTextIsReadAsGb18030SoFourByteCharactersSurvive) {
  const std::pair<std::string, std::string> cases[] = {
      {"\x95\x32\x82\x36", "𠀀"},       // U+20000, four bytes in GB18030
      {"\x94\x39\xFC\x36", "😀"},        // U+1F600
      {"\x81\x30\x81\x30", "\xC2\x80"}, // the first four-byte sequence
      {"\xA2\xE3", "€"},                // two-byte euro sign of GB18030
      {"\x80", "€"},                    // single-byte euro sign of code page 936
      {"\xD0\xC2\x95\x32\x82\x36", "新𠀀"},
  };
  for (const auto& [gb18030, utf8] : cases)
    EXPECT_EQ(gbk_to_utf8(gb18030), utf8) << utf8;
  // Writing stays GBK: what it lacks becomes "?".
  EXPECT_EQ(utf8_to_gbk("新𠀀"), "\xD0\xC2?");
}

TEST(Codepage, CountsWhatGbkWritesAsQuestionMarks) {
  // A question mark already in the text counts 0, and a lost character counts once however many
  // bytes it has.
  const std::pair<std::string, size_t> cases[] = {
      {"", 0}, {"新款 abc ?", 0}, {"😀", 1}, {"a😀b𠀀c", 2}, {"x\xFFy", 1}, {"€ ā", 0},
  };
  for (const auto& [text, count] : cases)
    EXPECT_EQ(count_gbk_replacements(text), count) << text;
}

TEST(Codepage, MissingConversionsAreNamed) {
  EXPECT_EQ(missing_codepages(), std::vector<std::string>{});
  // This check refuses conversions to CP936 or from GB18030, and exactly those two are reported.
  const std::vector<std::string> missing = missing_codepages([](const char* to, const char* from) {
    return std::string(to) != "CP936" && std::string(from) != "GB18030";
  });
  EXPECT_EQ(missing, (std::vector<std::string>{"UTF-8 -> CP936", "GB18030 -> UTF-8"}));
}

TEST(Codepage, LongTextCrossesTheConversionBuffer) {
  std::string text;
  for (int i = 0; i < 5000; ++i)
    text += "宝贝";
  EXPECT_EQ(gbk_to_utf8(utf8_to_gbk(text)), text);
  // 10000 characters at two GBK bytes each.
  EXPECT_EQ(utf8_to_gbk(text).size(), 20000u);
}

TEST(Codepage, Utf16LittleEndian) {
  // The length is given because the text holds zero bytes, where a plain C string would end.
  EXPECT_EQ(utf8_to_utf16le("A宝"), std::string("A\0\x9D\x5B", 4));
  // U+1F600 does not fit in 16 bits and becomes the surrogates D83D and DE00, low byte first.
  EXPECT_EQ(utf8_to_utf16le("😀"), std::string("\x3D\xD8\x00\xDE", 4));
  EXPECT_EQ(utf16le_to_utf8(utf8_to_utf16le("宝贝 😀 x")), "宝贝 😀 x");
  EXPECT_EQ(utf8_to_utf16le("a\xFF"), std::string("a\0\xFD\xFF", 4));
}

TEST(Codepage, SanitizeReplacesInvalidSequences) {
  EXPECT_EQ(sanitize_utf8("ok 宝"), "ok 宝");
  // Each bad byte gets its own U+FFFD, not one per sequence.
  EXPECT_EQ(sanitize_utf8("\xC0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD");                 // overlong
  EXPECT_EQ(sanitize_utf8("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"); // surrogate
  EXPECT_EQ(sanitize_utf8("\xE5\xAE"), "\xEF\xBF\xBD\xEF\xBF\xBD");                 // cut short
}

} // namespace
} // namespace kestrani
