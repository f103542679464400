#include "market/request_watchdog.h"

#include <utility>

namespace kestrani::market {

void RequestWatchdog::arrived(int remote_port) {
  const std::lock_guard<std::mutex> lock(mutex_);
  arrived_.insert(remote_port);
}

int RequestWatchdog::sweep(Clock::time_point now) {
  std::unordered_set<int> arrived;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    arrived.swap(arrived_);
  }
  std::map<int, Watched> still_open;
  int ended = 0;
  for (const OpenConnection& connection : connections_on(local_port_)) {
    Watched watched{connection.remote_port, now, false};
    const auto known = watched_.find(connection.fd);
    // A descriptor taken again by a new connection starts over.
    if (known != watched_.end() && known->second.remote_port == connection.remote_port)
      watched = known->second;
    if (arrived.count(connection.remote_port) != 0)
      watched.arrived = true;
    if (!watched.arrived && now - watched.since >= limit_) {
      ended += shut_down_connection(connection, local_port_) ? 1 : 0;
      continue;
    }
    still_open.emplace(connection.fd, watched);
  }
  watched_ = std::move(still_open);
  return ended;
}

} // namespace kestrani::market
