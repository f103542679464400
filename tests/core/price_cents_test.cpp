/*
 * Checks from one table how price_cents turns decimal price text into whole cents, and which texts
 * it answers with an empty optional.
 */
#include "core/price_cents.h"

#include <gtest/gtest.h>

namespace kestrani {
namespace {

TEST(PriceCents, ReadsThePricesTheMarketplaceWritesAndRefusesTheRest) {
  // Digits past the second decimal are dropped, not rounded: 12.505 gives 1250. One thousand
  // million is the largest whole price taken; one more is refused.
  const struct {
    const char* text;
    std::optional<long long> cents;
  } cases[] = {
      {"12", 1200},       {"12.5", 1250}, {"12.50", 1250}, {"12.505", 1250},
      {"0.07", 7},        {".5", 50},     {"7.", 700},     {"1000000000", 100000000000},
      {"1000000001", {}}, {"", {}},       {".", {}},       {"1.2.3", {}},
      {"-1", {}},         {"1,5", {}},    {" 1", {}},      {"99999999999999999999", {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(price_cents(c.text), c.cents) << c.text;
}

} // namespace
} // namespace kestrani
