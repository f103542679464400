/*
 * Reads the machine's time once and derives both the local calendar fields and the milliseconds
 * from it, so they belong to the same instant.
 */
#include "core/clock.h"

#include <chrono>
#include <ctime>

namespace kestrani {

LocalDateTime SystemClock::now_local() const {
  using namespace std::chrono;
  const auto now = system_clock::now();
  const std::time_t seconds = system_clock::to_time_t(now);
  const auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm tm{};
  localtime_r(&seconds, &tm);
  // std::tm counts years from 1900 and months from 0: 124 and 0 become 2024 and 1.
  return LocalDateTime{tm.tm_year + 1900,
                       tm.tm_mon + 1,
                       tm.tm_mday,
                       tm.tm_hour,
                       tm.tm_min,
                       tm.tm_sec,
                       static_cast<int>(ms < 0 ? 0 : ms)};
}

const Clock& system_clock() {
  static const SystemClock clock;
  return clock;
}

} // namespace kestrani
