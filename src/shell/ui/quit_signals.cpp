/*
 * Carries a quit signal from signal context into the Qt event loop through a socket pair kept in
 * file-wide state. The handler writes one byte, the notifier wakes on the other end, and
 * read_signal emits quitRequested as ordinary UI code. The pair must exist before the handlers are
 * installed and must outlast them, so the destructor takes it down in the reverse order.
 */
#include "shell/ui/quit_signals.h"

#include <QSocketNotifier>

#include <array>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kestrani::ui {
namespace {

constexpr std::array<int, 3> kQuitSignals = {SIGTERM, SIGINT, SIGHUP};

// [0] is written by the handler, [1] read on the UI thread.
int signal_pair[2] = {-1, -1};

extern "C" void on_quit_signal(int signal_number) {
  // The handler can interrupt any code between a system call and its errno check, so whatever
  // write does to errno is undone.
  const int saved = errno;
  const char number = static_cast<char>(signal_number);
  // A full pair only means signals are already waiting to be read.
  [[maybe_unused]] const ssize_t written = ::write(signal_pair[0], &number, 1);
  errno = saved;
}

} // namespace

QuitSignals::QuitSignals(QObject* parent) : QObject(parent) {
  // A second object leaves notifier_ null, so its destructor does not touch the first one's pair
  // or handlers.
  if (signal_pair[0] >= 0)
    return; // one object per process
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, signal_pair) != 0) {
    signal_pair[0] = signal_pair[1] = -1;
    return;
  }
  notifier_ = new QSocketNotifier(signal_pair[1], QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, &QuitSignals::read_signal);
  struct sigaction action = {};
  action.sa_handler = on_quit_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  installed_ = true;
  // sigaction stands left of &&, so the remaining signals are still tried after one has failed.
  for (int number : kQuitSignals)
    installed_ = ::sigaction(number, &action, nullptr) == 0 && installed_;
}

QuitSignals::~QuitSignals() {
  if (!notifier_)
    return;
  // Default handling comes back first, so that no handler writes to a closed descriptor.
  struct sigaction action = {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  for (int number : kQuitSignals)
    ::sigaction(number, &action, nullptr);
  delete notifier_;
  ::close(signal_pair[0]);
  ::close(signal_pair[1]);
  signal_pair[0] = signal_pair[1] = -1;
}

void QuitSignals::read_signal() {
  char numbers[16];
  // Takes up to 16 waiting signals; bytes left over wake the notifier again, and a failed read
  // (-1) skips the loop.
  const ssize_t count = ::read(signal_pair[1], numbers, sizeof numbers);
  for (ssize_t i = 0; i < count; ++i)
    emit quitRequested(numbers[i]);
}

} // namespace kestrani::ui
