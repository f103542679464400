#pragma once

namespace kestrani {

// A local date-time as the wall clock shows it, with milliseconds.
struct LocalDateTime {
  int year = 1970;
  int month = 1;
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;
  int millisecond = 0;
};

// Every time text and millisecond name reads the time through a Clock, so that
// tests can fix it.
class Clock {
public:
  virtual ~Clock() = default;
  virtual LocalDateTime now_local() const = 0;
};

// The machine's clock in the local time zone.
class SystemClock final : public Clock {
public:
  LocalDateTime now_local() const override;
};

const Clock& system_clock();

} // namespace kestrani
