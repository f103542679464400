// Parts of the simulator that need no HTTP: the quota window, query parsing
// and binding an occupied port.
#include "market/market_server.h"
#include "market/open_api.h"
#include "market/quota.h"

#include <gtest/gtest.h>

#include <chrono>

namespace kestrani::market {
namespace {

using namespace std::chrono_literals;

TEST(QuotaTest, SlidingWindowPerKey) {
  Quota quota(2, 1000ms);
  const auto t0 = Quota::Clock::time_point{} + 1h;
  EXPECT_TRUE(quota.admit("a", t0));
  EXPECT_TRUE(quota.admit("a", t0 + 100ms));
  EXPECT_FALSE(quota.admit("a", t0 + 200ms));
  EXPECT_TRUE(quota.admit("b", t0 + 200ms)); // each key has its own calls
  EXPECT_FALSE(quota.admit("a", t0 + 999ms));
  EXPECT_TRUE(quota.admit("a", t0 + 1000ms)); // the first call has left the window
  EXPECT_FALSE(quota.admit("a", t0 + 1050ms));
  EXPECT_TRUE(quota.admit("a", t0 + 1100ms));
}

TEST(QuotaTest, ZeroMeansNoLimit) {
  Quota quota(0, 1000ms);
  for (int i = 0; i < 100; ++i)
    EXPECT_TRUE(quota.admit("a", Quota::Clock::time_point{}));
}

TEST(QueryTest, ParsesNamesWithoutValuesAndDecodesEscapes) {
  const QueryParams params =
      parse_query("offerId=1&returnFields=a,b&_aop_responseFormat&&x=%41%2b+&bad=%G1%4");
  const QueryParams expected = {{"offerId", "1"},
                                {"returnFields", "a,b"},
                                {"_aop_responseFormat", ""},
                                {"x", "A++"},
                                {"bad", "%G1%4"}};
  EXPECT_EQ(params, expected);
}

TEST(QueryTest, SignatureBaseSortsByNameAndLeavesTheSignatureOut) {
  const QueryParams params = {{"returnFields", "a,b"},
                              {"_aop_signature", "X"},
                              {"offerId", "123"},
                              {"_aop_responseFormat", ""}};
  EXPECT_EQ(
      signature_base("param2/1/cn.alibaba.open/offer.get/1234567", params),
      "param2/1/cn.alibaba.open/offer.get/1234567_aop_responseFormatofferId123returnFieldsa,b");
}

TEST(MarketServerTest, BindingAnOccupiedPortFails) {
  MarketServer first{MarketSettings{}};
  const int port = first.bind(0);
  ASSERT_GT(port, 0);
  MarketServer second{MarketSettings{}};
  EXPECT_EQ(second.bind(port), -1);
  // A stop before run still ends run at once.
  first.stop();
  EXPECT_TRUE(first.run());
}

} // namespace
} // namespace kestrani::market
