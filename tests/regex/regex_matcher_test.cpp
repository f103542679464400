/*
 * Takes RegexMatcher through create, execute and the calls that read the results, and checks
 * counts, group texts and replaced text. create sets pattern and options and drops earlier
 * matches; execute searches a text and keeps its matches, which match_text and submatch then read
 * by numbers starting at one. replace takes its text directly and needs no execute before it. Two
 * parameterized tables cover the options and the replacement syntax, and the option table is run
 * again on a single matcher to show that switching patterns leaves nothing behind.
 */
#include "regex/regex_matcher.h"

#include "core/codepage.h"

#include <gtest/gtest.h>

#include <string>

namespace kestrani {
namespace {

TEST(RegexMatcher, DefaultsIgnoreCaseAndFindEveryMatch) {
  RegexMatcher matcher;
  EXPECT_EQ(matcher.pattern(), "");
  ASSERT_TRUE(matcher.create("img"));
  EXPECT_EQ(matcher.pattern(), "img");
  EXPECT_EQ(matcher.execute("<IMG a><img b><Img c>"), 3);
  EXPECT_EQ(matcher.match_text(1), "IMG");
  EXPECT_EQ(matcher.match_text(3), "Img");
}

struct OptionCase {
  const char* label;
  const char* pattern;
  // In the order in which create takes them.
  bool ignore_case, multiline, global;
  const char* text;
  int matches;
};

class OptionTable : public ::testing::TestWithParam<OptionCase> {};

TEST_P(OptionTable, CountsMatches) {
  const OptionCase& c = GetParam();
  SCOPED_TRACE(c.label);
  RegexMatcher matcher;
  ASSERT_TRUE(matcher.create(c.pattern, c.ignore_case, c.multiline, c.global));
  EXPECT_EQ(matcher.execute(c.text), c.matches);
  EXPECT_EQ(matcher.match_count(), c.matches);
}

// Only "axb" counts in the dot case, as both \n and \r stop the dot. In single-line mode $ does
// not match before a final line break either, hence 0 for "x\n".
const OptionCase kOptionCases[] = {
    {"case-sensitive", "abc", false, true, true, "ABC abc", 1},
    {"case-insensitive", "abc", true, true, true, "ABC abc", 2},
    {"first match only", "a", true, true, false, "aaa", 1},
    {"multiline ^", "^b", true, true, true, "a\nb\r\nb", 2},
    {"single-line ^", "^b", true, false, true, "a\nb", 0},
    {"multiline $ before CRLF", "x$", true, true, true, "x\r\nx", 2},
    {"single-line $ only at the very end", "x$", true, false, true, "x\n", 0},
    {"dot stops at line breaks", "a.b", true, true, true, "a\nb a\rb axb", 1},
    {"lazy quantifier", "<b>.*?</b>", true, true, true, "<b>1</b><b>2</b>", 2},
    {"Unicode letters ignore case", "é", true, true, true, "É é", 2},
    {"\\u escape", "\\u4e2d", true, true, true, "中文中", 2},
};

INSTANTIATE_TEST_SUITE_P(Options, OptionTable, ::testing::ValuesIn(kOptionCases));

// A thread keeps its recently compiled patterns: one matcher set again and
// again to the table's patterns (the same pattern with other options among
// them, more patterns than are kept) must count as a fresh matcher each time.
TEST(RegexMatcher, PatternSetAgainKeepsItsOwnOptions) {
  // Declared outside the loops on purpose: a new matcher per case would not show options carried
  // over from the pattern before.
  RegexMatcher matcher;
  for (int round = 0; round < 3; ++round) {
    for (const OptionCase& c : kOptionCases) {
      SCOPED_TRACE(std::string(c.label) + ", round " + std::to_string(round));
      ASSERT_TRUE(matcher.create(c.pattern, c.ignore_case, c.multiline, c.global));
      EXPECT_EQ(matcher.execute(c.text), c.matches);
    }
    // Back and forth between two options of one pattern.
    for (bool ignore_case : {false, true, false}) {
      ASSERT_TRUE(matcher.create("abc", ignore_case));
      EXPECT_EQ(matcher.execute("ABC abc"), ignore_case ? 2 : 1);
    }
  }
}

TEST(RegexMatcher, NumbersMatchesAndGroupsFromOne) {
  RegexMatcher matcher;
  ASSERT_TRUE(matcher.create("src=\"(.*?)\""));
  ASSERT_EQ(matcher.execute(R"(<img src="a.jpg"><img src="b.png"><IMG SRC="c.gif">)"), 3);
  EXPECT_EQ(matcher.submatch_count(), 1);
  EXPECT_EQ(matcher.submatch(1, 1), "a.jpg");
  EXPECT_EQ(matcher.submatch(3, 1), "c.gif");
  EXPECT_EQ(matcher.match_text(2), "src=\"b.png\"");
  // Out of range in every direction.
  EXPECT_EQ(matcher.submatch(4, 1), "");
  // Numbers start at one, so 0 is out of range for matches and groups alike; it does not stand for
  // the whole match here.
  EXPECT_EQ(matcher.submatch(0, 1), "");
  EXPECT_EQ(matcher.submatch(1, 2), "");
  EXPECT_EQ(matcher.submatch(1, 0), "");
  EXPECT_EQ(matcher.match_text(0), "");
  EXPECT_EQ(matcher.match_text(4), "");
}

TEST(RegexMatcher, GroupThatDidNotTakePartIsEmpty) {
  RegexMatcher matcher;
  ASSERT_TRUE(matcher.create("(a)|(b)"));
  ASSERT_EQ(matcher.execute("b"), 1);
  // Counts the groups of the pattern, not those that took part, so an unused group still has its
  // number.
  EXPECT_EQ(matcher.submatch_count(), 2);
  EXPECT_EQ(matcher.submatch(1, 1), "");
  EXPECT_EQ(matcher.submatch(1, 2), "b");
}

TEST(RegexMatcher, SecondExecuteReplacesTheFirst) {
  RegexMatcher matcher;
  ASSERT_TRUE(matcher.create("(\\d)"));
  ASSERT_EQ(matcher.execute("1 2 3"), 3);
  RegexMatcher copy = matcher; // shares the kept matches of that execute
  EXPECT_EQ(matcher.execute("x 9"), 1);
  EXPECT_EQ(matcher.submatch(1, 1), "9");
  EXPECT_EQ(matcher.submatch(2, 1), "");
  EXPECT_EQ(matcher.execute("none"), 0);
  EXPECT_EQ(matcher.match_count(), 0);
  // Without a match the count is 0, although the pattern has a group.
  EXPECT_EQ(matcher.submatch_count(), 0);
  EXPECT_EQ(matcher.match_text(1), "");
  // The later calls on the original must replace its results, not change them in place, or the
  // copy would lose its three matches.
  EXPECT_EQ(copy.match_count(), 3);
  EXPECT_EQ(copy.submatch(3, 1), "3");
}

TEST(RegexMatcher, CreateDropsKeptMatches) {
  RegexMatcher matcher;
  ASSERT_TRUE(matcher.create("a"));
  ASSERT_EQ(matcher.execute("aa"), 2);
  ASSERT_TRUE(matcher.create("b"));
  EXPECT_EQ(matcher.match_count(), 0);
  EXPECT_EQ(matcher.match_text(1), "");
}

TEST(RegexMatcher, InvalidPatternGivesNothing) {
  RegexMatcher matcher;
  EXPECT_EQ(matcher.execute("text"), 0); // before create
  EXPECT_EQ(matcher.replace("text", "x"), "");
  for (const char* bad : {"(", "[a-", "a{2,1}", "(?<n>a)(?<n>b)", "a)"}) {
    // create reports success even for a pattern that does not compile; only valid() shows the
    // failure, and the searches then find nothing.
    ASSERT_TRUE(matcher.create(bad));
    EXPECT_FALSE(matcher.valid()) << bad;
    EXPECT_EQ(matcher.pattern(), bad);
    // The text contains "(" and "a", so falling back to a plain text search would show up as a
    // match.
    EXPECT_EQ(matcher.execute("(([[ a aa"), 0) << bad;
    EXPECT_EQ(matcher.replace("text", "x"), "") << bad;
    EXPECT_EQ(matcher.submatch_count(), 0);
    EXPECT_EQ(matcher.submatch(1, 1), "");
  }
}

TEST(RegexMatcher, ChineseClassOverAnAddress) {
  const std::string address = "http://img.example.com/图片/商品a中b.jpg";
  RegexMatcher matcher;
  ASSERT_TRUE(matcher.create("([\\u4e00-\\u9fa5])"));
  // The class holds one character, so each Chinese character is a match of its own: two, two and
  // one.
  ASSERT_EQ(matcher.execute(address), 5);
  std::string found;
  for (int i = 1; i <= matcher.match_count(); ++i)
    found += matcher.submatch(i, 1);
  EXPECT_EQ(found, "图片商品中");
  // Percent-encoding each character is what the description pass does with them.
  EXPECT_EQ(matcher.replace(address, "[$1]"), "http://img.example.com/[图][片]/[商][品]a[中]b.jpg");
}

TEST(RegexMatcher, InvalidUtf8SubjectIsSearchedRepaired) {
  RegexMatcher matcher;
  ASSERT_TRUE(matcher.create("a(.)c"));
  // The literal is split because c is a hex digit and would otherwise become part of the \xFF
  // escape.
  ASSERT_EQ(matcher.execute("a\xFF"
                            "c abc"),
            2);
  // The broken byte was replaced by U+FFFD, three bytes in UTF-8, which the dot takes as one
  // character.
  EXPECT_EQ(matcher.submatch(1, 1), "\xEF\xBF\xBD");
  EXPECT_EQ(matcher.submatch(2, 1), "b");
  EXPECT_EQ(matcher.replace("x\xFFy", "z"), "x\xEF\xBF\xBDy"); // no match, repaired copy
}

// The result column is the complete returned text, including the parts that did not match.
struct ReplaceCase {
  const char* pattern;
  bool global;
  const char* text;
  const char* replacement;
  const char* result;
};

class ReplaceTable : public ::testing::TestWithParam<ReplaceCase> {};

TEST_P(ReplaceTable, Replaces) {
  const ReplaceCase& c = GetParam();
  RegexMatcher matcher;
  ASSERT_TRUE(matcher.create(c.pattern, true, true, c.global));
  EXPECT_EQ(matcher.replace(c.text, c.replacement), c.result);
}

// The text before and after a match comes from the original subject: for the second b in "abcb"
// the part before is "abc", untouched by the first replacement. "$10" means group 10 if the
// pattern has ten groups, otherwise group 1 followed by a 0. References to no existing group, such
// as $0 or $9 here, stay as written, while a group that took no part gives nothing. "x*" matches
// empty at 0, 1, 2 and 3 in "abc", which makes four dashes.
const ReplaceCase kReplaceCases[] = {
    {"(\\w+)@(\\w+)", true, "a@b, c@d", "$2 at $1", "b at a, d at c"},
    {"(\\w+)@(\\w+)", false, "a@b, c@d", "$2 at $1", "b at a, c@d"},
    {"b", true, "abcb", "[$&|$`|$']", "a[b|a|cb]c[b|abc|]"},
    {"b", true, "abc", "$$ $0 $9 $x $", "a$ $0 $9 $x $c"},
    {"(a)", true, "a", "$10", "a0"},
    {"(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)", true, "abcdefghij", "$10$1", "ja"},
    {"(x)|(a)", true, "a", "<$1>", "<>"},
    {"x*", true, "abc", "-", "-a-b-c-"},
    {"中", true, "中文中", "zh", "zh文zh"},
    {"q", true, "abc", "z", "abc"},
    {"", true, "", "e", "e"},
};

INSTANTIATE_TEST_SUITE_P(Replacements, ReplaceTable, ::testing::ValuesIn(kReplaceCases));

TEST(RegexMatcher, EmptyMatchesAdvanceByWholeCharacters) {
  RegexMatcher matcher;
  ASSERT_TRUE(matcher.create("x*"));
  // The two characters take six bytes, and the empty matches lie at 0, 3 and 6. Advancing by
  // single bytes would give 7 and split characters.
  EXPECT_EQ(matcher.execute("中文"), 3);
  EXPECT_EQ(matcher.match_text(2), "");
}

} // namespace
} // namespace kestrani

namespace kestrani {
namespace {

TEST(RegexMatcher, SearchThatHitsTheLimitKeepsEarlierMatches) {
  // After one complete link, link starts that never close: from each start the
  // lazy groups try every later "target" against the rest of the text.
  std::string text = "<a class=\"n\" x href=\"?id=7\" target=\"_blank\">ok</a>";
  // The unclosed links make the work grow steeply with their number, so the count must stay high
  // enough to reach the limit.
  for (int i = 0; i < 3'000; ++i)
    text += "<a class=\"n\" x href=\"?id=1\" target=\"_blank\">图 ";
  RegexMatcher matcher;
  ASSERT_TRUE(
      matcher.create("<a class=\"n\" .*? href=\".*?id=(.*?)\" target=\"_blank\">(.*?)</a>"));
  // execute keeps what it found before the limit, so a count above 0 does not prove that the whole
  // text was searched.
  EXPECT_EQ(matcher.execute(text), 1);
  EXPECT_EQ(matcher.submatch(1, 2), "ok");
  EXPECT_EQ(matcher.replace(text, "x"), ""); // a half-done replacement would lose text
}

} // namespace
} // namespace kestrani
