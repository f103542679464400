#pragma once

namespace kestrani::cli {

// Ctrl-C (SIGINT) and SIGTERM while a command runs: the first one only sets a
// flag that the command's wait loop reads, so it can stop its work cleanly and
// stop the simulator it started; a second one ends the process at once.
class InterruptHandler {
public:
  // The outermost handler installs the signal handlers and clears the flag;
  // nested ones share them.
  InterruptHandler();
  ~InterruptHandler(); // the outermost one puts the previous handlers back
  InterruptHandler(const InterruptHandler&) = delete;
  InterruptHandler& operator=(const InterruptHandler&) = delete;

  static bool requested();
  // The number of the signal that was received, 0 for none.
  static int signal_number();
};

} // namespace kestrani::cli
