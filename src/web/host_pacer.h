#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace kestrani {

// Spaces the requests to each host so that at most N of them start within any
// second, whichever worker sends them. Each host's turns are at least 1/N s
// apart, stretched by a small jitter from a seeded sequence (1 % to 8 % of the
// gap) so that the workers' requests do not march in lock-step; the jitter only
// ever lengthens a gap, so the limit holds exactly. A rate of 0 lets every
// request go at once. Thread-safe; reserving a turn never waits, so no lock is
// held while a request waits for its turn.
class HostPacer {
public:
  using Clock = std::chrono::steady_clock;

  explicit HostPacer(int per_second = 0, std::uint32_t seed = 0x6b657374u);

  void set_rate(int per_second); // below 0 counts as 0
  int rate() const;

  // Takes the host's next turn and returns when it is: now or later. The caller
  // waits until then before it sends; a turn taken is used up even when the
  // caller gives up waiting.
  Clock::time_point reserve(std::string_view host, Clock::time_point now);

  // Forgets every host's turns.
  void reset();

private:
  // The gap after a turn: 1/N s and the jitter. Under mutex_.
  Clock::duration next_gap();

  mutable std::mutex mutex_;
  int rate_ = 0;
  std::uint32_t seed_;
  std::uint32_t state_;
  std::unordered_map<std::string, Clock::time_point> next_turn_;
};

// The two pacers of the process: page and listing hosts (offer pages, shops,
// category listings), and the hosts of a generation run (the open-API gateway
// and the picture hosts).
HostPacer& page_pacer();
HostPacer& transfer_pacer();

// Requests a second to one host when the settings name none: the page hosts
// are paced, the gateway and the picture hosts are not.
inline constexpr int kDefaultPageRate = 8;
inline constexpr int kDefaultTransferRate = 0;

} // namespace kestrani
