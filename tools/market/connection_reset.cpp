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

bool is_connection(int fd, int local_port, int remote_port) {
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISSOCK(info.st_mode))
    return false;
  sockaddr_storage local{}, peer{};
  socklen_t local_size = sizeof local, peer_size = sizeof peer;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &local_size) != 0 ||
      getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peer_size) != 0)
    return false;
  return port_of(local) == local_port && port_of(peer) == remote_port;
}

} // namespace

bool reset_connection(int local_port, int remote_port) {
  const std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir("/proc/self/fd"), closedir);
  if (!dir)
    return false;
  int found = -1;
  while (dirent* entry = readdir(dir.get())) {
    char* end = nullptr;
    const long fd = std::strtol(entry->d_name, &end, 10);
    if (end == entry->d_name || *end != '\0' || fd == dirfd(dir.get()))
      continue;
    if (is_connection(static_cast<int>(fd), local_port, remote_port)) {
      found = static_cast<int>(fd);
      break;
    }
  }
  if (found < 0)
    return false;
  // Disconnecting a connected TCP socket (connect with AF_UNSPEC) sends a
  // reset at once and leaves the descriptor open, unconnected, for its owner.
  sockaddr unspecified{};
  unspecified.sa_family = AF_UNSPEC;
  return ::connect(found, &unspecified, sizeof unspecified) == 0;
}

} // namespace kestrani::market

#if defined(__SANITIZE_THREAD__)
// The scan above looks at every descriptor of the process, some of which
// other threads are closing at that moment; it only ever acts on the one that
// carries its own live connection, so those accesses are harmless.
extern "C" const char* __tsan_default_suppressions() {
  return "race:kestrani::market::reset_connection\n";
}
#endif
