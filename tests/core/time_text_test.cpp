/*
 * Checks how a local date and time is written as Chinese text and as a count since 1970. Most
 * cases pass in a FixedClock, which makes the expected text exact; the last two calls give no
 * clock and can check the length alone.
 */
#include "core/time_text.h"

#include "support/fakes.h"

#include <gtest/gtest.h>

namespace kestrani {
namespace {

using test::FixedClock;

TEST(TimeText, DropsZeroPartsFromTheRight) {
  struct Case {
    LocalDateTime when;
    const char* expected;
  };
  const Case cases[] = {
      {{2014, 4, 26, 6, 40, 5}, "2014年4月26日6时40分5秒"},
      {{2014, 4, 26, 6, 40, 0}, "2014年4月26日6时40分"},
      {{2014, 4, 26, 6, 0, 0}, "2014年4月26日6时"},
      {{2014, 4, 26, 0, 0, 0}, "2014年4月26日"},
      // Seconds alone keep hour and minute even when they are 0.
      {{2014, 4, 26, 0, 0, 7}, "2014年4月26日0时0分7秒"},
      {{2026, 12, 5, 23, 0, 9}, "2026年12月5日23时0分9秒"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(time_text(c.when), c.expected);
}

TEST(TimeText, ReadsTheInjectedClock) {
  // The 123 milliseconds do not appear in the text.
  FixedClock clock({2014, 4, 26, 6, 40, 5, 123});
  EXPECT_EQ(time_text(clock), "2014年4月26日6时40分5秒");
}

TEST(EpochTimeText, CountsFromEightOClockOnTheFirstOfJanuary1970) {
  FixedClock origin({1970, 1, 1, 8, 0, 0, 0});
  EXPECT_EQ(epoch_time_text(EpochUnit::Seconds, origin), "0");
  // 26 April 2014 06:40:05 local is 1398465605 s after the origin.
  FixedClock clock({2014, 4, 26, 6, 40, 5, 7});
  // The dates are 16186 days apart, which is 1398470400 s, and 06:40:05 lies 4795 s before 08:00,
  // leaving 1398465605.
  EXPECT_EQ(epoch_time_text(EpochUnit::Seconds, clock), "1398465605");
  // The 7 milliseconds fill three places, as 007.
  EXPECT_EQ(epoch_time_text(EpochUnit::Milliseconds, clock), "1398465605007");
}

TEST(EpochTimeText, HasTenAndThirteenDigitsAtPresentDates) {
  FixedClock clock({2026, 12, 15, 9, 30, 1, 0});
  EXPECT_EQ(epoch_time_text(EpochUnit::Seconds, clock).size(), 10u);
  const std::string ms = epoch_time_text(EpochUnit::Milliseconds, clock);
  EXPECT_EQ(ms.size(), 13u);
  EXPECT_EQ(ms.substr(10), "000"); // no leading zeros dropped inside the number
  // A count of seconds has ten digits from 2001 until 2286, so this holds whatever the present
  // date is.
  EXPECT_EQ(epoch_time_text(EpochUnit::Seconds).size(), 10u);
  EXPECT_EQ(epoch_time_text(EpochUnit::Milliseconds).size(), 13u);
}

} // namespace
} // namespace kestrani
