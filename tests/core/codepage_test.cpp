#include "core/codepage.h"

#include <gtest/gtest.h>

namespace kestrani {
namespace {

TEST(Codepage, ChineseTextRoundTripsThroughGbk) {
  const std::string text = "新款女装 连衣裙 ≥100件 ￥12.5";
  const Bytes gbk = utf8_to_gbk(text);
  EXPECT_EQ(gbk.substr(0, 4), "\xD0\xC2\xBF\xEE"); // 新款
  EXPECT_EQ(gbk_to_utf8(gbk), text);
}

TEST(Codepage, CharacterGbkLacksBecomesQuestionMark) {
  EXPECT_EQ(utf8_to_gbk("a😀b"), "a?b");
  EXPECT_EQ(utf8_to_gbk("ā"), "\xA8\xA1"); // in GBK
  EXPECT_EQ(utf8_to_gbk("x\xFFy"), "x?y"); // invalid UTF-8 input byte
}

TEST(Codepage, InvalidGbkBytesBecomeReplacementCharacterAndDecodingGoesOn) {
  EXPECT_EQ(gbk_to_utf8("a\xFF"
                        "b"),
            "a\xEF\xBF\xBD"
            "b");
  // A lead byte at the very end has no trail byte.
  EXPECT_EQ(gbk_to_utf8("ab\xD0"), "ab\xEF\xBF\xBD");
  EXPECT_EQ(gbk_to_utf8(""), "");
}

TEST(Codepage, LongTextCrossesTheConversionBuffer) {
  std::string text;
  for (int i = 0; i < 5000; ++i)
    text += "宝贝";
  EXPECT_EQ(gbk_to_utf8(utf8_to_gbk(text)), text);
  EXPECT_EQ(utf8_to_gbk(text).size(), 20000u);
}

TEST(Codepage, Utf16LittleEndian) {
  EXPECT_EQ(utf8_to_utf16le("A宝"), std::string("A\0\x9D\x5B", 4));
  EXPECT_EQ(utf8_to_utf16le("😀"), std::string("\x3D\xD8\x00\xDE", 4));
  EXPECT_EQ(utf16le_to_utf8(utf8_to_utf16le("宝贝 😀 x")), "宝贝 😀 x");
  EXPECT_EQ(utf8_to_utf16le("a\xFF"), std::string("a\0\xFD\xFF", 4));
}

TEST(Codepage, SanitizeReplacesInvalidSequences) {
  EXPECT_EQ(sanitize_utf8("ok 宝"), "ok 宝");
  EXPECT_EQ(sanitize_utf8("\xC0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD");                 // overlong
  EXPECT_EQ(sanitize_utf8("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"); // surrogate
  EXPECT_EQ(sanitize_utf8("\xE5\xAE"), "\xEF\xBF\xBD\xEF\xBF\xBD");                 // cut short
}

} // namespace
} // namespace kestrani
