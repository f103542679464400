#pragma once

#include "core/clock.h"

namespace kestrani::test {

// A clock that always reads the same local time, so log lines can be compared whole.
class FixedClock final : public Clock {
public:
  explicit FixedClock(LocalDateTime when = {2014, 4, 26, 6, 40, 5, 0}) : when_(when) {}
  LocalDateTime now_local() const override { return when_; }

private:
  LocalDateTime when_;
};

// TimeText of the default FixedClock.
inline constexpr const char* kFixedTimeText = "2014年4月26日6时40分5秒";

} // namespace kestrani::test
