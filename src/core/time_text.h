#pragma once

#include "core/clock.h"

#include <string>

namespace kestrani {

// "2014年4月26日6时40分5秒", shortened from the right while the smaller parts are 0:
// "…6时40分", "…6时", and the date alone at midnight.
std::string time_text(const LocalDateTime& when);
std::string time_text(const Clock& clock = system_clock());

enum class EpochUnit { Seconds, Milliseconds };

// The local time counted from the local date-time 1970-01-01 08:00:00, in whole
// seconds or in milliseconds, as decimal text.
long long epoch_time_value(const LocalDateTime& when, EpochUnit unit);
std::string epoch_time_text(EpochUnit unit, const Clock& clock = system_clock());

// A span of time as a clock would show it: "0:07", "12:05", "1:02:03".
// Negative spans show as "0:00".
std::string duration_text(long long seconds);

} // namespace kestrani
