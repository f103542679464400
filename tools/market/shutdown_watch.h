#pragma once

#include "market/unique_fd.h"

#include <functional>
#include <thread>

namespace kestrani::market {

// Calls on_stop once, from its own thread, when SIGINT or SIGTERM arrives or,
// with watch_stdin, when standard input reaches end-of-file (the process that
// started us has gone). Construct it before any other thread: it blocks the
// two signals for the whole process so that only it receives them.
class ShutdownWatch {
public:
  ShutdownWatch(bool watch_stdin, std::function<void()> on_stop);
  ~ShutdownWatch(); // ends the watching thread
  ShutdownWatch(const ShutdownWatch&) = delete;
  ShutdownWatch& operator=(const ShutdownWatch&) = delete;

  bool ok() const { return static_cast<bool>(signals_) && static_cast<bool>(wake_); }

private:
  void watch(bool watch_stdin);

  std::function<void()> on_stop_;
  UniqueFd signals_;
  UniqueFd wake_;
  std::thread thread_;
};

} // namespace kestrani::market
