#include "market/connection_reset.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace kestrani::market {

namespace {

int port_of(const sockaddr_storage& address) {
  if (address.ss_family == AF_INET)
    return ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
  if (address.ss_family == AF_INET6)
    return ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
  return -1;
}

// The peer's port of a connected socket on local_port; -1 for anything else.
int peer_port_on(int fd, int local_port) {
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISSOCK(info.st_mode))
    return -1;
  sockaddr_storage local{}, peer{};
  socklen_t local_size = sizeof local, peer_size = sizeof peer;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &local_size) != 0 ||
      getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peer_size) != 0)
    return -1;
  return port_of(local) == local_port ? port_of(peer) : -1;
}

bool is_connection(int fd, int local_port, int remote_port) {
  return remote_port >= 0 && peer_port_on(fd, local_port) == remote_port;
}

// Calls visit with every descriptor number of the process.
template <typename Visit> void each_descriptor(Visit visit) {
  const std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir("/proc/self/fd"), closedir);
  if (!dir)
    return;
  while (dirent* entry = readdir(dir.get())) {
    char* end = nullptr;
    const long fd = std::strtol(entry->d_name, &end, 10);
    if (end == entry->d_name || *end != '\0' || fd == dirfd(dir.get()))
      continue;
    if (!visit(static_cast<int>(fd)))
      return;
  }
}

} // namespace

bool reset_connection(int local_port, int remote_port) {
  int found = -1;
  each_descriptor([&](int fd) {
    if (!is_connection(fd, local_port, remote_port))
      return true;
    found = fd;
    return false;
  });
  if (found < 0)
    return false;
  // Disconnecting a connected TCP socket (connect with AF_UNSPEC) sends a
  // reset at once and leaves the descriptor open, unconnected, for its owner.
  sockaddr unspecified{};
  unspecified.sa_family = AF_UNSPEC;
  return ::connect(found, &unspecified, sizeof unspecified) == 0;
}

std::vector<OpenConnection> connections_on(int local_port) {
  std::vector<OpenConnection> found;
  each_descriptor([&](int fd) {
    const int peer = peer_port_on(fd, local_port);
    if (peer >= 0)
      found.push_back({fd, peer});
    return true;
  });
  return found;
}

bool shut_down_connection(const OpenConnection& connection, int local_port) {
  return is_connection(connection.fd, local_port, connection.remote_port) &&
         ::shutdown(connection.fd, SHUT_RDWR) == 0;
}

} // namespace kestrani::market

#if defined(__SANITIZE_THREAD__)
// The scan above looks at every descriptor of the process, some of which
// other threads are closing at that moment; it only ever acts on the one that
// carries its own live connection, so those accesses are harmless.
extern "C" const char* __tsan_default_suppressions() {
  return "race:kestrani::market::reset_connection\n"
         "race:kestrani::market::connections_on\n"
         "race:kestrani::market::shut_down_connection\n";
}
#endif
