#include "web/host_pacer.h"

#include <algorithm>

namespace kestrani {
namespace {

// Past this many hosts, the turns that lie in the past are dropped: they no
// longer hold anything back, and hostile pages must not grow the table forever.
constexpr size_t kPruneAbove = 1024;

} // namespace

HostPacer::HostPacer(int per_second, std::uint32_t seed)
    : rate_(std::max(0, per_second)), seed_(seed), state_(seed) {}

void HostPacer::set_rate(int per_second) {
  std::lock_guard lock(mutex_);
  rate_ = std::max(0, per_second);
}

int HostPacer::rate() const {
  std::lock_guard lock(mutex_);
  return rate_;
}

void HostPacer::reset() {
  std::lock_guard lock(mutex_);
  next_turn_.clear();
  state_ = seed_;
}

HostPacer::Clock::duration HostPacer::next_gap() {
  // xorshift32: small, seeded, the same sequence on every machine.
  state_ ^= state_ << 13;
  state_ ^= state_ >> 17;
  state_ ^= state_ << 5;
  const auto gap = std::chrono::duration_cast<Clock::duration>(std::chrono::seconds(1)) / rate_;
  const int per_mille = 10 + static_cast<int>(state_ % 71); // 1.0 % to 8.0 %
  return gap + gap * per_mille / 1000;
}

HostPacer::Clock::time_point HostPacer::reserve(std::string_view host, Clock::time_point now) {
  std::lock_guard lock(mutex_);
  if (rate_ <= 0)
    return now;
  if (next_turn_.size() > kPruneAbove)
    std::erase_if(next_turn_, [now](const auto& entry) { return entry.second <= now; });
  auto [entry, added] = next_turn_.try_emplace(std::string(host), now);
  const Clock::time_point turn = std::max(entry->second, now);
  entry->second = turn + next_gap();
  return turn;
}

HostPacer& page_pacer() {
  static HostPacer pacer(kDefaultPageRate);
  return pacer;
}

HostPacer& transfer_pacer() {
  static HostPacer pacer(kDefaultTransferRate);
  return pacer;
}

} // namespace kestrani
