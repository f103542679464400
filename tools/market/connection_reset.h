#pragma once

#include <vector>

namespace kestrani::market {

// Resets the TCP connection between our local_port and the peer's remote_port
// on 127.0.0.1: the peer sees a reset instead of an answer. The descriptor
// stays open (its socket no longer connected), so the server that owns it
// fails its next read or write and closes it as usual. False when no such
// connection is found.
bool reset_connection(int local_port, int remote_port);

// One accepted TCP connection of this process.
struct OpenConnection {
  int fd = -1;
  int remote_port = -1;
};

// The connected sockets of this process whose local port is local_port.
std::vector<OpenConnection> connections_on(int local_port);

// Shuts down both directions of the connection on fd when it still joins
// local_port to remote_port: its owner's next read ends and it closes it as
// usual. False when fd no longer carries that connection.
bool shut_down_connection(const OpenConnection& connection, int local_port);

} // namespace kestrani::market
