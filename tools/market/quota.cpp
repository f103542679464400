/*
 * Keeps the times of each key's admitted calls, oldest first; admit drops the aged ones before
 * counting, while wait_for only reads what admit left.
 */
#include "market/quota.h"

#include <algorithm>

namespace kestrani::market {

bool Quota::admit(std::string_view key, Clock::time_point now) {
  if (limit_ <= 0)
    return true;
  std::lock_guard lock(mutex_);
  auto it = calls_.find(key);
  if (it == calls_.end())
    it = calls_.emplace(std::string(key), std::deque<Clock::time_point>{}).first;
  auto& calls = it->second;
  // With a 1000 ms window, a call made at 0 still counts at 999 and is dropped at 1000.
  while (!calls.empty() && now - calls.front() >= window_)
    calls.pop_front();
  if (static_cast<int>(calls.size()) >= limit_)
    return false;
  calls.push_back(now);
  return true;
}

Quota::Clock::duration Quota::wait_for(std::string_view key, Clock::time_point now) {
  if (limit_ <= 0)
    return Clock::duration::zero();
  std::lock_guard lock(mutex_);
  const auto it = calls_.find(key);
  if (it == calls_.end() || static_cast<int>(it->second.size()) < limit_)
    return Clock::duration::zero();
  // The front may have aged out since the last admit, which would give a negative wait.
  return std::max(Clock::duration::zero(), it->second.front() + window_ - now);
}

void Quota::reset() {
  std::lock_guard lock(mutex_);
  calls_.clear();
}

} // namespace kestrani::market
