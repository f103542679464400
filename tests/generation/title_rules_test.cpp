/*
 * Checks how a title is rewritten and shortened: replacements run in table order, prefix and
 * suffix are put on, runs of blanks shrink to one, and the result is cut to a limit counted in GBK
 * bytes. Length and cutting are also tested alone, so a wrong count can be told from a wrong cut.
 * The last test covers the text form of the replacement table.
 */
#include "generation/title_rules.h"

#include "core/codepage.h"
#include "core/utf8.h"

#include <gtest/gtest.h>

namespace kestrani {
namespace {

std::string repeat(std::string_view text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i)
    out += text;
  return out;
}

TEST(TitleRulesTest, ReplacementsPrefixSuffixAndBlanks) {
  TitleRules rules;
  rules.replacements = {{"厂家直销", ""}, {"一件代发", ""}, {"批发", "零售"}, {"零售零售", "X"}};
  rules.prefix = "新款 ";
  rules.suffix = "　包邮"; // a full-width blank before it
  struct Case {
    const char* title;
    const char* expected;
  } cases[] = {
      {"厂家直销 夏季 T恤 一件代发 ", "新款 夏季 T恤 包邮"},
      {"批发批发 男装", "新款 X 男装 包邮"}, // in order: the fourth sees what the third made
      {"Abc abc", "新款 Abc abc 包邮"},
      {"  ", "新款 包邮"},
  };
  // The last title is blanks alone, yet prefix and suffix are still added; the blanks of all three
  // then merge, the full-width one included, into a single plain one.
  for (const Case& c : cases)
    EXPECT_EQ(apply_title_rules(c.title, rules).title, c.expected) << c.title;

  // The lower-case key leaves "Abc" as it is and changes the second word, so matching respects
  // case.
  TitleRules case_sensitive;
  case_sensitive.replacements = {{"abc", "x"}};
  EXPECT_EQ(apply_title_rules("Abc abc", case_sensitive).title, "Abc x");
}

TEST(TitleRulesTest, AReplacementMayEmptyTheTitle) {
  TitleRules rules;
  rules.replacements = {{"批发", ""}};
  // With both words gone three blanks remain and are trimmed away. Losing text to a replacement
  // does not set cut.
  const RuledTitle ruled = apply_title_rules(" 批发 批发 ", rules);
  EXPECT_EQ(ruled.title, "");
  EXPECT_FALSE(ruled.cut);
}

TEST(TitleRulesTest, GbkLengthCountsBytesOfEachCharacter) {
  EXPECT_EQ(gbk_byte_length(""), 0u);
  EXPECT_EQ(gbk_byte_length("abc"), 3u);
  EXPECT_EQ(gbk_byte_length("男装"), 4u);
  EXPECT_EQ(gbk_byte_length("€"), 1u);                // 0x80 in code page 936
  EXPECT_EQ(gbk_byte_length("\xF0\xA0\x80\x80"), 4u); // U+20000: four bytes in GB18030
  EXPECT_EQ(gbk_byte_length("😀"), 4u);
  EXPECT_EQ(gbk_byte_length("\xFF"), 1u); // an invalid byte is written as one "?"
}

TEST(TitleRulesTest, FittingCutsBetweenCharactersOnly) {
  const std::string u20000 = "\xF0\xA0\x80\x80";
  struct Case {
    std::string title;
    size_t limit;
    std::string expected;
  } cases[] = {
      {repeat("中", 30), 60, repeat("中", 30)},             // exactly 60 bytes: kept
      {repeat("中", 31), 60, repeat("中", 30)},             //
      {"a" + repeat("中", 30), 60, "a" + repeat("中", 29)}, // 59 bytes, the next would be 61
      {repeat("中", 29) + u20000, 60, repeat("中", 29)},    // 58 + 4 > 60: the 4-byte one goes
      {repeat("中", 28) + u20000, 60, repeat("中", 28) + u20000},
      {"ab" + u20000 + "c", 5, "ab"},
      {"abc", 0, ""},
  };
  // "ab" + u20000 + "c" with limit 5 stops at 2 + 4 = 6 bytes and does not skip ahead to the "c"
  // that would fit, so the result stays a prefix of the title.
  for (const Case& c : cases) {
    const std::string fitted = fit_gbk_bytes(c.title, c.limit);
    EXPECT_EQ(fitted, c.expected) << c.title;
    EXPECT_TRUE(is_valid_utf8(fitted));
    EXPECT_LE(gbk_byte_length(fitted), c.limit);
    EXPECT_LE(utf8_to_gbk(fitted).size(), c.limit);
  }
}

TEST(TitleRulesTest, ALongTitleIsCutAndSaysSo) {
  const TitleRules rules; // no replacements: blanks and the limit only
  const RuledTitle kept = apply_title_rules(repeat("中", 30), rules);
  EXPECT_FALSE(kept.cut);
  // 58 bytes plus the blank make 59, and the next character would make 61.
  const RuledTitle cut = apply_title_rules(repeat("中", 29) + " 长长", rules);
  EXPECT_TRUE(cut.cut);
  EXPECT_EQ(cut.title, repeat("中", 29)); // the blank left at the cut is trimmed
  TitleRules with_suffix;
  with_suffix.suffix = "包邮";
  // The suffix is on before the cut: 58 + 2 = 60 keeps its first character and drops the second.
  const RuledTitle suffixed = apply_title_rules(repeat("中", 29), with_suffix);
  EXPECT_TRUE(suffixed.cut);
  EXPECT_EQ(suffixed.title, repeat("中", 29) + "包");
}

TEST(TitleRulesTest, ReplacementLines) {
  std::vector<TitleReplacement> table;
  // The first "=" divides a line, so later ones belong to the value; an empty value is allowed and
  // an empty line is skipped.
  ASSERT_TRUE(parse_replacement_lines("厂家直销=\r\n\n批发=零售\na=b=c\n", table));
  const std::vector<TitleReplacement> expected = {{"厂家直销", ""}, {"批发", "零售"}, {"a", "b=c"}};
  EXPECT_EQ(table, expected);
  EXPECT_EQ(replacement_lines_text(table, "|"), "厂家直销=|批发=零售|a=b=c");

  std::string error;
  std::vector<TitleReplacement> kept = expected;
  EXPECT_FALSE(parse_replacement_lines("ok=1\nno equals sign\n", kept, &error));
  EXPECT_NE(error.find("line 2"), std::string::npos) << error;
  EXPECT_FALSE(parse_replacement_lines("=x\n", kept, &error));
  EXPECT_EQ(kept, expected); // a bad table changes nothing
}

} // namespace
} // namespace kestrani
