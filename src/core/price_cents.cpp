/*
 * Reads a decimal price digit by digit into whole cents, using integers only so that no rounding
 * creeps in.
 */
#include "core/price_cents.h"

namespace kestrani {

std::optional<long long> price_cents(std::string_view text) {
  constexpr long long kMaxWhole = 1'000'000'000;
  long long whole = 0;
  long long fraction = 0;
  int fraction_digits = 0;
  bool dot = false;
  bool any = false;
  for (char c : text) {
    if (c == '.' && !dot) {
      dot = true;
    } else if (c >= '0' && c <= '9') {
      any = true;
      if (!dot) {
        whole = whole * 10 + (c - '0');
        // Tested after every digit, so whole cannot grow far enough to overflow.
        if (whole > kMaxWhole)
          return std::nullopt;
      } else if (fraction_digits < 2) {
        fraction = fraction * 10 + (c - '0');
        ++fraction_digits;
      }
    } else {
      return std::nullopt;
    }
  }
  if (!any)
    return std::nullopt;
  // "12.5" leaves fraction 5 with one digit, which counts as 50 and gives 1250.
  return whole * 100 + (fraction_digits == 1 ? fraction * 10 : fraction);
}

} // namespace kestrani
