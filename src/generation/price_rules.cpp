#include "generation/price_rules.h"

#include "core/text.h"

namespace kestrani {
namespace {

// Larger prices are no price anyone lists: they stay unread rather than overflow.
constexpr std::int64_t kMaxTenThousandths = 1'000'000'000'000'000; // 10^14 in money
constexpr std::int64_t kMaxHundredths = 1'000'000'000'000;         // 10^10

// Reads digits[.digits] with at most max_decimals decimals into units of
// 10^-max_decimals; nothing for anything else or a value above limit.
std::optional<std::int64_t> parse_fixed(std::string_view text, int max_decimals,
                                        std::int64_t limit) {
  if (text.empty())
    return std::nullopt;
  std::int64_t value = 0;
  int decimals = -1; // -1 before the point
  bool any_digit = false;
  for (const char c : text) {
    if (c == '.') {
      if (decimals >= 0)
        return std::nullopt;
      decimals = 0;
      continue;
    }
    if (c < '0' || c > '9')
      return std::nullopt;
    if (decimals >= 0 && ++decimals > max_decimals)
      return std::nullopt;
    value = value * 10 + (c - '0');
    if (value > limit)
      return std::nullopt;
    any_digit = true;
  }
  if (!any_digit)
    return std::nullopt;
  for (int d = decimals < 0 ? 0 : decimals; d < max_decimals; ++d) {
    value *= 10;
    if (value > limit)
      return std::nullopt;
  }
  return value;
}

std::int64_t round_up_to(std::int64_t cents, std::int64_t step) {
  const std::int64_t rest = cents % step;
  return rest == 0 ? cents : cents + step - rest;
}

// The smallest value at or above cents whose cents within the unit are ending.
std::int64_t round_up_ending(std::int64_t cents, std::int64_t ending) {
  const std::int64_t candidate = cents - cents % 100 + ending;
  return candidate >= cents ? candidate : candidate + 100;
}

std::string cents_text(std::int64_t cents) {
  const std::int64_t fraction = cents % 100;
  return std::to_string(cents / 100) + (fraction < 10 ? ".0" : ".") + std::to_string(fraction);
}

} // namespace

std::string_view rounding_text(PriceRounding rounding) {
  switch (rounding) {
  case PriceRounding::None:
    return "none";
  case PriceRounding::Tenth:
    return "0.1";
  case PriceRounding::Whole:
    return "1";
  case PriceRounding::EndsIn9:
    return ".9";
  case PriceRounding::EndsIn99:
    return ".99";
  }
  return "none";
}

std::optional<PriceRounding> parse_rounding(std::string_view text) {
  for (const PriceRounding r : {PriceRounding::None, PriceRounding::Tenth, PriceRounding::Whole,
                                PriceRounding::EndsIn9, PriceRounding::EndsIn99}) {
    if (text == rounding_text(r))
      return r;
  }
  if (text.empty())
    return PriceRounding::None;
  return std::nullopt;
}

std::optional<std::int64_t> parse_hundredths(std::string_view text) {
  return parse_fixed(trim(text), 2, kMaxHundredths);
}

std::string hundredths_text(std::int64_t hundredths) {
  std::string text = std::to_string(hundredths / 100);
  const std::int64_t fraction = hundredths % 100;
  if (fraction != 0) {
    text += fraction < 10 ? ".0" : ".";
    text += std::to_string(fraction % 10 == 0 ? fraction / 10 : fraction);
  }
  return text;
}

std::optional<std::int64_t> parse_price(std::string_view text) {
  return parse_fixed(trim(text), 4, kMaxTenThousandths);
}

std::string apply_price_rules(std::string_view price, const PriceRules& rules) {
  if (!rules.active())
    return std::string(price);
  const std::optional<std::int64_t> source = parse_price(price);
  if (!source)
    return {};
  // ten-thousandths × (1 + markup): exact in 128 bits, then up to a whole cent.
  const __int128 scaled = static_cast<__int128>(*source) * (10'000 + rules.markup_hundredths);
  const __int128 per_cent = static_cast<__int128>(10'000) * 100; // markup scale × cent
  __int128 cents = (scaled + per_cent - 1) / per_cent;
  cents += rules.add_cents;
  // Beyond any price the check lets through; kept readable rather than wrapped.
  constexpr __int128 kMaxCents = static_cast<__int128>(kMaxTenThousandths) * 100;
  if (cents > kMaxCents)
    cents = kMaxCents;
  auto value = static_cast<std::int64_t>(cents);
  switch (rules.rounding) {
  case PriceRounding::None:
    break;
  case PriceRounding::Tenth:
    value = round_up_to(value, 10);
    break;
  case PriceRounding::Whole:
    value = round_up_to(value, 100);
    break;
  case PriceRounding::EndsIn9:
    value = round_up_ending(value, 90);
    break;
  case PriceRounding::EndsIn99:
    value = round_up_ending(value, 99);
    break;
  }
  return cents_text(value);
}

} // namespace kestrani
