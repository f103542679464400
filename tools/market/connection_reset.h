#pragma once

namespace kestrani::market {

// Resets the TCP connection between our local_port and the peer's remote_port
// on 127.0.0.1: the peer sees a reset instead of an answer. The descriptor
// stays open (its socket no longer connected), so the server that owns it
// fails its next read or write and closes it as usual. False when no such
// connection is found.
bool reset_connection(int local_port, int remote_port);

} // namespace kestrani::market
