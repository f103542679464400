#include "market/request_watchdog.h"

#include <string_view>
#include <sys/socket.h>
#include <utility>

namespace kestrani::market {
namespace {

// Whether a whole request head waits unread on fd: every worker was busy and
// none has taken the connection yet. Its client is waiting for us, not
// trickling, and is not ended.
bool whole_request_waits(int fd) {
  char head[8192];
  const ssize_t got = ::recv(fd, head, sizeof head, MSG_PEEK | MSG_DONTWAIT);
  return got > 0 && std::string_view(head, static_cast<size_t>(got)).find("\r\n\r\n") !=
                        std::string_view::npos;
}

} // namespace

void RequestWatchdog::arrived(int remote_port) {
  const std::lock_guard<std::mutex> lock(mutex_);
  arrived_.insert(remote_port);
}

bool RequestWatchdog::arrived_since_sweep_began(int remote_port) {
  const std::lock_guard<std::mutex> lock(mutex_);
  return arrived_.count(remote_port) != 0;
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
      // A whole request still waiting, or taken by a worker since the sweep
      // began (then no longer in the socket): asked in that order, so that a
      // worker taking it in between is seen by the second.
      if (whole_request_waits(connection.fd) || arrived_since_sweep_began(connection.remote_port)) {
        watched.arrived = true;
      } else {
        ended += shut_down_connection(connection, local_port_) ? 1 : 0;
        continue;
      }
    }
    still_open.emplace(connection.fd, watched);
  }
  watched_ = std::move(still_open);
  return ended;
}

} // namespace kestrani::market
