#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace kestrani {

// The kestrani-market binary: beside the running program, else the one this
// build made (wherever in the build tree the running program is), else found
// on $PATH. "" when there is none.
std::string find_market_binary();

// The port of a "listening on http://127.0.0.1:PORT" line; 0 when it names none.
int port_from_listen_line(const std::string& line);

// How a simulator is started and stopped.
struct MarketStartOptions {
  // Arguments after "--port 0 --stop-on-eof".
  std::vector<std::string> extra_args;
  // The file its standard error goes to (made afresh); "" leaves it ours.
  std::string error_log;
  // A process group of its own: Ctrl-C at a terminal then reaches only us,
  // and we stop it in order.
  bool own_process_group = false;
  // How long it may take to say which port it listens on.
  std::chrono::milliseconds port_deadline = std::chrono::seconds(15);
  // stop() ends its standard input as well as sending SIGTERM. Without it
  // only the signal asks it to go, so that its handling of SIGTERM is what
  // ends it; the input still ends once it is gone.
  bool end_input_on_stop = true;
  // How long stop() waits after asking before it sends SIGKILL.
  std::chrono::milliseconds stop_deadline = std::chrono::seconds(5);
};

// A marketplace simulator started by this process on a free loopback port,
// for as long as the object lives. It runs with --stop-on-eof and we hold its
// standard input, so it also stops when this process dies, even by a crash.
// One thread uses an object at a time.
//
//   MarketLauncher market;
//   if (!market.start(find_market_binary(), {.error_log = dir + "/market.log"}, &error))
//     report(error);
//   use(market.port());
//   int code = market.stop();
class MarketLauncher {
public:
  MarketLauncher() = default;
  ~MarketLauncher();
  MarketLauncher(const MarketLauncher&) = delete;
  MarketLauncher& operator=(const MarketLauncher&) = delete;

  // Starts binary (a path) and reads the port from its first line. False, with
  // error set, when it cannot be started or names no port in time; a process
  // that did start is stopped then, and its exit code kept.
  bool start(const std::string& binary, const MarketStartOptions& options,
             std::string* error = nullptr);

  int port() const { return port_; }
  bool running() const { return pid_ > 0 && port_ > 0; }
  // Its process id while it runs, else -1.
  pid_t pid() const { return pid_; }

  // Stops it (see MarketStartOptions), waits for it and returns its exit code:
  // 128 + n when signal n ended it, -1 when nothing was ever started. Later
  // calls return the same code.
  int stop();
  int exit_code() const { return exit_code_; }

private:
  void close_pipes();

  MarketStartOptions options_;
  pid_t pid_ = -1;
  int stdin_fd_ = -1;  // our end of its standard input: closing it stops it
  int stdout_fd_ = -1; // its standard output, which says the port
  int port_ = 0;
  int exit_code_ = -1;
};

} // namespace kestrani
