#pragma once

#include <chrono>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

namespace kestrani::market {

// A per-key call limit over a sliding window: at most `limit` admitted calls
// within any `window`. A limit of 0 admits everything. Thread-safe.
class Quota {
public:
  using Clock = std::chrono::steady_clock;

  Quota(int limit, std::chrono::milliseconds window) : limit_(limit), window_(window) {}

  // Records a call at `now` and says whether it is within the limit; refused
  // calls are not recorded.
  bool admit(std::string_view key, Clock::time_point now);
  // How long until the key's oldest call in the window leaves it (zero when
  // the key may call now).
  Clock::duration wait_for(std::string_view key, Clock::time_point now);
  // Forgets every recorded call.
  void reset();

private:
  int limit_;
  std::chrono::milliseconds window_;
  std::mutex mutex_;
  std::map<std::string, std::deque<Clock::time_point>, std::less<>> calls_;
};

} // namespace kestrani::market
