#pragma once

namespace kestrani::cli {

// Ctrl-C (SIGINT) and SIGTERM while a command runs: the first one only sets a
// flag that the command's wait loop reads, so it can stop its work cleanly and
// stop the simulator it started; a second one ends the process at once.
class InterruptHandler {
public:
  InterruptHandler();  // installs the handlers and clears the flag
  ~InterruptHandler(); // puts the previous handlers back
  InterruptHandler(const InterruptHandler&) = delete;
  InterruptHandler& operator=(const InterruptHandler&) = delete;

  static bool requested();
  // The number of the signal that was received, 0 for none.
  static int signal_number();
};

} // namespace kestrani::cli
