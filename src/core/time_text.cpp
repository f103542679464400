/*
 * Turns local date-times and spans of seconds into display text or counts. The overloads that take
 * a clock read it once and pass that reading on, so all parts belong to the same moment.
 */
#include "core/time_text.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace kestrani {

std::string time_text(const LocalDateTime& t) {
  // Every log line starts with this text: one buffer, no string per part.
  char text[128];
  int length = 0;
  // The smallest part that is not 0 decides the form, and larger parts stay even at 0: 6:00:05
  // gives "6时0分5秒".
  if (t.second != 0)
    length = std::snprintf(text, sizeof text, "%d年%d月%d日%d时%d分%d秒", t.year, t.month, t.day,
                           t.hour, t.minute, t.second);
  else if (t.minute != 0)
    length = std::snprintf(text, sizeof text, "%d年%d月%d日%d时%d分", t.year, t.month, t.day,
                           t.hour, t.minute);
  else if (t.hour != 0)
    length = std::snprintf(text, sizeof text, "%d年%d月%d日%d时", t.year, t.month, t.day, t.hour);
  else
    length = std::snprintf(text, sizeof text, "%d年%d月%d日", t.year, t.month, t.day);
  // snprintf returns a negative number on failure and the full length even when it cut the text,
  // so the length is held within the buffer.
  return std::string(text, static_cast<size_t>(std::clamp(length, 0, int{sizeof text} - 1)));
}

std::string time_text(const Clock& clock) {
  return time_text(clock.now_local());
}

long long epoch_time_value(const LocalDateTime& t, EpochUnit unit) {
  using namespace std::chrono;
  // The wall-clock reading taken as if it were UTC, less the 8 hours of the origin.
  const sys_days day = year{t.year} / month{static_cast<unsigned>(t.month)} /
                       std::chrono::day{static_cast<unsigned>(t.day)};
  // At 1970-01-01 08:00:00 the day count is 0 and 28800 - 28800 gives 0; earlier times come out
  // negative.
  const long long seconds = day.time_since_epoch().count() * 86400LL + t.hour * 3600LL +
                            t.minute * 60LL + t.second - 8 * 3600LL;
  return unit == EpochUnit::Seconds ? seconds : seconds * 1000 + t.millisecond;
}

std::string epoch_time_text(EpochUnit unit, const Clock& clock) {
  return std::to_string(epoch_time_value(clock.now_local(), unit));
}

std::string duration_text(long long seconds) {
  seconds = std::max(0LL, seconds);
  char text[48];
  // Hours appear from 3600 on and are not wrapped at a day: 3599 gives "59:59", 90000 gives
  // "25:00:00".
  if (seconds >= 3600)
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", seconds / 3600, seconds / 60 % 60,
                  seconds % 60);
  else
    std::snprintf(text, sizeof text, "%lld:%02lld", seconds / 60, seconds % 60);
  return text;
}

} // namespace kestrani
