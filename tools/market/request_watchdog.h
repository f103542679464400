#pragma once

#include "market/connection_reset.h"

#include <chrono>
#include <map>
#include <mutex>
#include <unordered_set>

namespace kestrani::market {

// Ends the connections whose first request has not arrived whole within a
// limit. The read limit only bounds the wait for each next byte: a client that
// sends one byte every second or two stays within it for ever, and enough such
// clients would hold every worker. A connection is watched from the first
// sweep that sees it until its first request arrives; a keep-alive connection
// is then left to the library's keep-alive limit. A connection whose whole
// request head already waits unread (no worker has taken it yet) is spared:
// under load a client that sent everything would otherwise be cut.
class RequestWatchdog {
public:
  using Clock = std::chrono::steady_clock;

  RequestWatchdog(int local_port, Clock::duration limit) : local_port_(local_port), limit_(limit) {}

  // A request from remote_port arrived whole. Any thread.
  void arrived(int remote_port);

  // Looks at the open connections once and shuts down every one past its
  // limit; returns how many. One thread at a time.
  int sweep(Clock::time_point now);

private:
  // Whether arrived() has been told of remote_port since the sweep took its set.
  bool arrived_since_sweep_began(int remote_port);

  struct Watched {
    int remote_port = -1;
    Clock::time_point since;
    bool arrived = false;
  };

  const int local_port_;
  const Clock::duration limit_;
  std::mutex mutex_;
  std::unordered_set<int> arrived_; // remote ports since the last sweep; guarded by mutex_
  std::map<int, Watched> watched_;  // by descriptor; the sweeping thread's own
};

} // namespace kestrani::market
