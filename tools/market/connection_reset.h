#pragma once

namespace kestrani::market {

// Resets the TCP connection between our local_port and the peer's remote_port
// on 127.0.0.1: the peer sees a reset instead of an answer. The descriptor
// number stays valid (it then reads end-of-file), so the server that owns it
// closes it as usual. False when no such connection is found.
bool reset_connection(int local_port, int remote_port);

} // namespace kestrani::market
