/*
 * Checks with a table of cases that time_limit_seconds gives the default for zero or negative
 * requests and cuts longer ones to 86,400 seconds, one day.
 */
#include "web/curl_handles.h"

#include <gtest/gtest.h>

namespace kestrani {
namespace {

TEST(TimeLimitSeconds, DefaultWhenNotPositiveAndAtMostADay) {
  struct Case {
    int asked;
    int default_seconds;
    int expected;
  };
  const Case cases[] = {
      {0, 15, 15},          {-5, 90, 90},         {1, 90, 1},
      {86'400, 15, 86'400}, {86'401, 15, 86'400}, {2'147'483'647, 90, 86'400},
  };
  for (const auto& c : cases)
    EXPECT_EQ(time_limit_seconds(c.asked, c.default_seconds), c.expected) << c.asked;
}

} // namespace
} // namespace kestrani
