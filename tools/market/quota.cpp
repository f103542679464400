#include "market/quota.h"

namespace kestrani::market {

bool Quota::admit(std::string_view key, Clock::time_point now) {
  if (limit_ <= 0)
    return true;
  std::lock_guard lock(mutex_);
  auto it = calls_.find(key);
  if (it == calls_.end())
    it = calls_.emplace(std::string(key), std::deque<Clock::time_point>{}).first;
  auto& calls = it->second;
  while (!calls.empty() && now - calls.front() >= window_)
    calls.pop_front();
  if (static_cast<int>(calls.size()) >= limit_)
    return false;
  calls.push_back(now);
  return true;
}

void Quota::reset() {
  std::lock_guard lock(mutex_);
  calls_.clear();
}

} // namespace kestrani::market
