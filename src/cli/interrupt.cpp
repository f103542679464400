#include "cli/interrupt.h"

#include <atomic>
#include <csignal>

namespace kestrani::cli {
namespace {

std::atomic<int> received{0};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler needs a lock-free flag");

struct sigaction previous_int;
struct sigaction previous_term;
int depth = 0; // handlers are made and dropped on the main thread only

extern "C" void on_signal(int number) {
  received.store(number);
}

} // namespace

InterruptHandler::InterruptHandler() {
  // A command run inside another (the demo's collect and generate) shares the
  // outer handler and its flag.
  if (depth++ > 0)
    return;
  received.store(0);
  struct sigaction action {};
  action.sa_handler = on_signal;
  sigemptyset(&action.sa_mask);
  // After the first signal the default action is back: a second Ctrl-C ends the process.
  action.sa_flags = SA_RESETHAND;
  sigaction(SIGINT, &action, &previous_int);
  sigaction(SIGTERM, &action, &previous_term);
}

InterruptHandler::~InterruptHandler() {
  if (--depth > 0)
    return;
  sigaction(SIGINT, &previous_int, nullptr);
  sigaction(SIGTERM, &previous_term, nullptr);
}

bool InterruptHandler::requested() {
  return received.load() != 0;
}

int InterruptHandler::signal_number() {
  return received.load();
}

} // namespace kestrani::cli
