#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace kestrani::cli {

// The kestrani-market binary: beside this program, else where the build put
// it, else found on $PATH. "" when there is none.
std::string find_market_binary();

// A marketplace simulator started by this process, on a free loopback port,
// for as long as the object lives. It runs in a process group of its own (so
// Ctrl-C reaches only us, and we stop it in order) and stops by itself when
// its standard input ends, which also happens when this process dies.
class MarketLauncher {
public:
  MarketLauncher() = default;
  ~MarketLauncher();
  MarketLauncher(const MarketLauncher&) = delete;
  MarketLauncher& operator=(const MarketLauncher&) = delete;

  // Starts binary with "--port 0 --stop-on-eof" and extra_args, its standard
  // error going to log_file, and reads the port from its first line. False,
  // with error set, when it does not start or names no port within 15 s.
  bool start(const std::string& binary, const std::vector<std::string>& extra_args,
             const std::string& log_file, std::string* error = nullptr);

  int port() const { return port_; }
  bool running() const { return pid_ > 0; }

  // Stops it (end of input and SIGTERM, then SIGKILL after 5 s) and waits for it.
  void stop();

private:
  pid_t pid_ = -1;
  int stdin_fd_ = -1;
  int port_ = 0;
};

// The port of a "listening on http://127.0.0.1:PORT" line; 0 when it names none.
int port_from_listen_line(const std::string& line);

} // namespace kestrani::cli
