// Parts of the simulator that need no HTTP: the quota window, query parsing
// and binding an occupied port.
#include "market/faults.h"
#include "market/market_server.h"
#include "market/offer_answer.h"
#include "market/open_api.h"
#include "market/pages.h"
#include "market/quota.h"
#include "market/stats.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>

namespace kestrani::market {
namespace {

using namespace std::chrono_literals;

// Drives the simulator's building blocks in-process with fixed inputs, so limits, fault decisions,
// escaping and counters are checked without a client. The time is handed to the quota as a value
// and the fault plans draw from a seed, so no test sleeps and a failing run can be repeated. Each
// test builds its own objects and shares no state with the others; only the last one touches the
// network, by binding a port.
TEST(QuotaTest, SlidingWindowPerKey) {
  Quota quota(2, 1000ms);
  const auto t0 = Quota::Clock::time_point{} + 1h;
  EXPECT_TRUE(quota.admit("a", t0));
  EXPECT_TRUE(quota.admit("a", t0 + 100ms));
  EXPECT_FALSE(quota.admit("a", t0 + 200ms));
  EXPECT_TRUE(quota.admit("b", t0 + 200ms)); // each key has its own calls
  // The calls at 0 and 100 ms are both still inside the 1000 ms window. At exactly 1000 the first
  // one no longer counts.
  EXPECT_FALSE(quota.admit("a", t0 + 999ms));
  EXPECT_TRUE(quota.admit("a", t0 + 1000ms)); // the first call has left the window
  EXPECT_FALSE(quota.admit("a", t0 + 1050ms));
  // Only the call at 1000 is left in the window now. Refused calls take no place in it, otherwise
  // those at 200, 999 and 1050 would block this one.
  EXPECT_TRUE(quota.admit("a", t0 + 1100ms));
}

TEST(QuotaTest, ZeroMeansNoLimit) {
  Quota quota(0, 1000ms);
  // All calls carry the same instant, so none can age out of the window; they pass only because a
  // limit of 0 is treated as unlimited.
  for (int i = 0; i < 100; ++i)
    EXPECT_TRUE(quota.admit("a", Quota::Clock::time_point{}));
}

TEST(QueryTest, ParsesNamesWithoutValuesAndDecodesEscapes) {
  // The empty piece between the two ampersands yields no entry. %41 and %2b become A and +, and a
  // bare + stays a plus instead of turning into a space, which gives A++. %G1 is not hex and %4 is
  // cut short, so both stay as written.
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
  // The underscore sorts before lowercase letters, so _aop_responseFormat comes first. Names and
  // values are joined without any separator.
  EXPECT_EQ(
      signature_base("param2/1/cn.alibaba.open/offer.get/1234567", params),
      "param2/1/cn.alibaba.open/offer.get/1234567_aop_responseFormatofferId123returnFieldsa,b");
}

TEST(FaultPlanTest, DelaysStayWithinLatencyAndJitterAndRepeatBySeed) {
  // The settings are seed, fault rate, latency, jitter and allowed kinds, so delays must lie
  // between 100 and 100 + 50 ms.
  FaultPlan plan({5, 0.0, 100, 50, {}});
  FaultPlan same({5, 0.0, 100, 50, {}});
  bool varied = false;
  std::chrono::milliseconds first{-1};
  for (int i = 0; i < 50; ++i) {
    const auto target = "/offer/" + std::to_string(i % 7) + ".html";
    const auto decision = plan.decide("detail.localhost", target, true);
    EXPECT_EQ(decision.fault, FaultKind::none);
    EXPECT_GE(decision.delay, 100ms);
    EXPECT_LE(decision.delay, 150ms);
    // Both plans have seen the same calls in the same order when their delays are compared.
    EXPECT_EQ(same.decide("detail.localhost", target, true).delay, decision.delay);
    if (first.count() < 0)
      first = decision.delay;
    varied = varied || decision.delay != first;
  }
  EXPECT_TRUE(varied);
}

TEST(FaultPlanTest, RateKindsAndHostsThatMayNotFail) {
  FaultPlan all({5, 1.0, 0, 0, {}});
  // A list with one kind confines the faults to it, while the empty list above allows every kind.
  FaultPlan only_truncate({5, 1.0, 0, 0, {FaultKind::truncate}});
  FaultPlan never({5, 0.0, 0, 0, {}});
  // Indexed by the number of the FaultKind, so a further kind needs another slot.
  int kinds[5] = {};
  for (int i = 0; i < 200; ++i) {
    const auto target = "/p" + std::to_string(i);
    ++kinds[static_cast<int>(all.decide("h", target, true).fault)];
    EXPECT_EQ(only_truncate.decide("h", target, true).fault, FaultKind::truncate);
    EXPECT_EQ(never.decide("h", target, true).fault, FaultKind::none);
    EXPECT_EQ(all.decide("config.localhost", target, false).fault, FaultKind::none);
  }
  EXPECT_EQ(kinds[static_cast<int>(FaultKind::none)], 0);
  // An even split of 200 decisions would give 50 of each kind; 20 leaves room for uneven draws.
  for (FaultKind kind :
       {FaultKind::reset, FaultKind::stall, FaultKind::truncate, FaultKind::server_error})
    EXPECT_GT(kinds[static_cast<int>(kind)], 20);
}

TEST(FaultPlanTest, ShareOfFaultsFollowsTheRate) {
  FaultPlan plan({9, 0.25, 0, 0, {}});
  int faults = 0;
  for (int i = 0; i < 2000; ++i)
    faults += plan.decide("h", "/t" + std::to_string(i), true).fault != FaultKind::none;
  // A rate of 0.25 over 2000 targets gives about 500 faults, with 100 allowed either way.
  EXPECT_GT(faults, 400);
  EXPECT_LT(faults, 600);
}

TEST(EscapeTest, PagesEscapeFourCharactersAndAnswersAlsoTheApostrophe) {
  struct Case {
    const char* text;
    const char* html;
    const char* xml;
  };
  const Case cases[] = {
      {"", "", ""},
      {"杯 cup", "杯 cup", "杯 cup"},
      {"a&b<c>d\"e'f", "a&amp;b&lt;c&gt;d&quot;e'f", "a&amp;b&lt;c&gt;d&quot;e&apos;f"},
      // An entity already written is escaped again, not kept.
      {"&amp;'&apos;", "&amp;amp;'&amp;apos;", "&amp;amp;&apos;&amp;apos;"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(html_escape(c.text), c.html) << c.text;
    EXPECT_EQ(xml_escape(c.text), c.xml) << c.text;
  }
}

TEST(StatsTest, NewNamesPastTheBoundAreCountedTogether) {
  Stats stats;
  const std::string filler(4000, 'x');
  constexpr int kTargets = 3000; // 12 MB of distinct targets
  for (int i = 0; i < kTargets; ++i)
    stats.record_request("img.localhost", "/p/" + std::to_string(i) + "/" + filler, 40000);
  stats.record_request("img.localhost", "/p/0/" + filler, 40000); // a name kept is still counted
  const std::string json = stats.to_json();
  // Paths and targets share the bound: the kept names stay within it.
  EXPECT_LT(json.size(), Stats::kMaxKeyBytes + 100'000);
  EXPECT_NE(json.find("\"requests\":" + std::to_string(kTargets + 1)), std::string::npos);
  EXPECT_NE(json.find("\"/p/0/" + filler + "\":2"), std::string::npos);
  EXPECT_NE(json.find("\"(other)\":"), std::string::npos);
  // Counts are never lost: the kept ones and the bucket add up.
  long long sum = 0;
  // Each name ends in a quote and a colon, and atoll reads the count behind it; the heading itself
  // has no number there and adds 0. A numeric field written after the targets would be added too.
  const std::string targets = json.substr(json.find("\"targets\":"));
  for (size_t at = targets.find("\":"); at != std::string::npos; at = targets.find("\":", at + 2))
    sum += std::atoll(targets.c_str() + at + 2);
  EXPECT_EQ(sum, kTargets + 1);

  stats.reset();
  stats.record_request("img.localhost", "/new", 40001);
  // A name of its own again after the reset: the space used up by the old names has been given
  // back as well.
  EXPECT_NE(stats.to_json().find("\"/new\":1"), std::string::npos);
  EXPECT_EQ(stats.to_json().find("(other)"), std::string::npos);
}

TEST(MarketServerTest, BindingAnOccupiedPortFails) {
  MarketServer first{MarketSettings{}};
  // Port 0 lets the system choose a free port, which bind returns.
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
