#pragma once

#include "market/answer.h"

#include <chrono>
#include <mutex>

namespace kestrani::market {

// The anti-crawling wall of the page hosts: after `limit` page requests within
// a window, every page request is answered with a verification page (status
// 200, as a marketplace does) until that window is over; the next request
// opens a new window. A limit of 0 lets everything through. Thread-safe.
class PageWall {
public:
  using Clock = std::chrono::steady_clock;

  PageWall(int limit, std::chrono::milliseconds window) : limit_(limit), window_(window) {}

  // Counts a page request at now; false when it meets the wall.
  bool admit(Clock::time_point now);
  void reset();

private:
  int limit_;
  std::chrono::milliseconds window_;
  std::mutex mutex_;
  bool started_ = false;
  Clock::time_point window_start_{};
  int count_ = 0;
};

// The verification page a blocked page request gets.
Answer verification_page();

} // namespace kestrani::market
