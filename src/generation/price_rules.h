#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kestrani {

// How a marked-up price is rounded: always upward, to the next value of the kind.
enum class PriceRounding { None, Tenth, Whole, EndsIn9, EndsIn99 };

// The setting's texts: "none", "0.1", "1", ".9", ".99".
std::string_view rounding_text(PriceRounding rounding);
std::optional<PriceRounding> parse_rounding(std::string_view text);

// What the package's prices become: a markup in percent, then an amount added,
// then a rounding. Kept in hundredths of a percent and in cents, so that no
// binary fraction ever enters the arithmetic.
struct PriceRules {
  std::int64_t markup_hundredths = 0; // 3000 is 30 %
  std::int64_t add_cents = 0;
  PriceRounding rounding = PriceRounding::None;

  // Whether the rules change anything: without them every price is written
  // exactly as the offer gave it.
  bool active() const {
    return markup_hundredths != 0 || add_cents != 0 || rounding != PriceRounding::None;
  }
  bool operator==(const PriceRules&) const = default;
};

// A non-negative decimal number with at most two decimals ("30", "12.5", "0.05")
// in hundredths: the form of the markup and the amount. Nothing for anything
// else (a sign, a third decimal, letters, an empty text, a number too large).
std::optional<std::int64_t> parse_hundredths(std::string_view text);
// Hundredths written back as the shortest decimal ("30", "12.5", "0.05").
std::string hundredths_text(std::int64_t hundredths);

// A price in the package's form ("12.34", "0.0000") in ten-thousandths, or
// nothing when it is empty, negative, not a plain decimal number or too large.
std::optional<std::int64_t> parse_price(std::string_view text);

// The price the package writes for a source price. Without active rules the
// text stays exactly as it is. With them a readable price is marked up, raised
// by the amount, taken up to a whole cent and rounded, and written with two
// decimals ("21.90"); an empty or unreadable price gives the empty text.
std::string apply_price_rules(std::string_view price, const PriceRules& rules);

} // namespace kestrani
