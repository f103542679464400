/*
 * Checks price arithmetic on decimal text: the markup comes first, then the added amount, then
 * rounding up to the cent and to the chosen ending. A table pins exact results, while a sweep over
 * many prices compares each rounding with an integer formula worked out in the test. The remaining
 * tests cover default rules, which leave text alone, and the text forms of the settings. The table
 * builds its rules through parse_hundredths, so an error in that parser shows up there too.
 */
#include "generation/price_rules.h"

#include <gtest/gtest.h>

namespace kestrani {
namespace {

struct PriceCase {
  const char* source;
  const char* markup; // percent
  const char* add;
  PriceRounding rounding;
  const char* expected;
};

// Both texts go through one parser: "12.5" percent becomes 1250 and an amount of "5" becomes 500
// cents. value() throws on a mistyped case, so it cannot pass as a rule of zero.
PriceRules rules_of(const PriceCase& c) {
  PriceRules rules;
  rules.markup_hundredths = parse_hundredths(c.markup).value();
  rules.add_cents = parse_hundredths(c.add).value();
  rules.rounding = c.rounding;
  return rules;
}

TEST(PriceRulesTest, MarkupAmountAndRoundingInCents) {
  using R = PriceRounding;
  // The very large row runs 129999999999.987, plus 5 is 130000000004.987, up to the cent .99; that
  // is past .90, so the next unit's .90 is due.
  const PriceCase cases[] = {
      // The README's example: 12.34 × 1.3 = 16.042, + 5 = 21.042, up to the cent and to .90.
      {"12.34", "30", "5", R::EndsIn9, "21.90"},
      {"9.99", "0", "0", R::EndsIn99, "9.99"},   // already ends in .99: stays
      {"10.00", "0", "0", R::EndsIn9, "10.90"},  // upward to the next .90
      {"10.91", "0", "0", R::EndsIn9, "11.90"},  // past .90: the next unit's
      {"10.90", "0", "0", R::EndsIn9, "10.90"},  // exactly .90 stays
      {"10.00", "0", "0", R::EndsIn99, "10.99"}, //
      {"0.01", "0", "0", R::Tenth, "0.10"},
      {"0.01", "0", "0", R::Whole, "1.00"},
      {"0.01", "30", "0", R::None, "0.02"}, // 0.013 goes up to the cent, never below
      {"3.00", "0", "0", R::Whole, "3.00"}, // whole already
      {"3.01", "0", "0", R::Whole, "4.00"},
      {"3.01", "0", "0", R::Tenth, "3.10"},
      {"0.0000", "0", "5", R::None, "5.00"}, // the package's four-decimal form
      {"8", "12.5", "0", R::None, "9.00"},
      {"0.1", "0", "0.05", R::None, "0.15"},
      {" 7.5 ", "10", "0", R::None, "8.25"},
      // Three tenths of a cent would drift in binary floating point: 0.1 + 0.2.
      {"0.10", "200", "0", R::None, "0.30"},
      // Very large: exact to the cent, no overflow.
      {"99999999999.99", "30", "5", R::EndsIn9, "130000000005.90"},
      // Empty and unreadable prices stay empty.
      {"", "30", "5", R::EndsIn9, ""},
      {"abc", "30", "5", R::EndsIn9, ""},
      {"-5", "30", "0", R::None, ""},
      {"1.2.3", "30", "0", R::None, ""},
      {"12.34567", "30", "0", R::None, ""},
      {"99999999999999999999999", "30", "0", R::None, ""},
  };
  for (const PriceCase& c : cases) {
    SCOPED_TRACE(std::string(c.source) + " markup " + c.markup + " add " + c.add + " round " +
                 std::string(rounding_text(c.rounding)));
    EXPECT_EQ(apply_price_rules(c.source, rules_of(c)), c.expected);
  }
}

// Text passes through unchanged here: "0.0000" keeps its four decimals and "abc" is kept, whereas
// active rules turn it into an empty price.
TEST(PriceRulesTest, WithoutRulesEveryPriceStaysAsGiven) {
  const PriceRules none;
  EXPECT_FALSE(none.active());
  for (const char* price : {"12.34", "0.0000", "", "abc", "10"})
    EXPECT_EQ(apply_price_rules(price, none), price);
}

TEST(PriceRulesTest, RoundingNeverGoesBelowTheMarkedUpPrice) {
  for (const PriceRounding rounding :
       {PriceRounding::None, PriceRounding::Tenth, PriceRounding::Whole, PriceRounding::EndsIn9,
        PriceRounding::EndsIn99}) {
    PriceRules rules;
    rules.markup_hundredths = 1733; // 17.33 %
    rules.add_cents = 1;
    rules.rounding = rounding;
    // Steps of 7 share no factor with 100, so the sweep meets every cent ending from .00 to .99.
    for (int cents = 0; cents < 2000; cents += 7) {
      const std::string source = std::to_string(cents / 100) + "." + (cents % 100 < 10 ? "0" : "") +
                                 std::to_string(cents % 100);
      // Adding 9999 before dividing rounds up: 7 cents give 82131, then 92130 / 10000 = 9, and the
      // added cent makes 10.
      const std::int64_t marked = (static_cast<std::int64_t>(cents) * 11733 + 9999) / 10000 + 1;
      // parse_price counts hundredths of a cent, hence the division by 100 to compare in cents.
      const std::int64_t written = *parse_price(apply_price_rules(source, rules)) / 100;
      EXPECT_GE(written, marked) << source;
      EXPECT_LT(written - marked, 100) << source; // never a whole unit more than needed
    }
  }
}

TEST(PriceRulesTest, SettingTexts) {
  for (const PriceRounding r : {PriceRounding::None, PriceRounding::Tenth, PriceRounding::Whole,
                                PriceRounding::EndsIn9, PriceRounding::EndsIn99})
    EXPECT_EQ(parse_rounding(rounding_text(r)), r);
  // An empty setting means no rounding, while unknown text yields no value at all.
  EXPECT_EQ(parse_rounding(""), PriceRounding::None);
  EXPECT_FALSE(parse_rounding("0.9"));
  EXPECT_FALSE(parse_rounding("up"));

  EXPECT_EQ(parse_hundredths("30"), 3000);
  EXPECT_EQ(parse_hundredths("12.5"), 1250);
  EXPECT_EQ(parse_hundredths("0.05"), 5);
  // A third decimal is refused rather than cut off.
  for (const char* bad : {"", "-1", "1.234", "x", ".", "1e3"})
    EXPECT_FALSE(parse_hundredths(bad)) << bad;
  for (const std::int64_t h : {0, 5, 50, 1250, 3000, 123456})
    EXPECT_EQ(parse_hundredths(hundredths_text(h)), h);
  // Trailing zeros are dropped, but the zero in "0.05" must stay to keep it apart from 0.5.
  EXPECT_EQ(hundredths_text(1250), "12.5");
  EXPECT_EQ(hundredths_text(5), "0.05");
}

} // namespace
} // namespace kestrani
