/*
 * Turns signals, end of input and destruction into readable descriptors, so that one thread can
 * wait for them all in poll. The constructor starts that thread only if both descriptors were
 * made. The callback runs on it, and the destructor waits for it to finish.
 */
#include "market/shutdown_watch.h"

#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>

#include <cerrno>
#include <cstdint>

namespace kestrani::market {

ShutdownWatch::ShutdownWatch(bool watch_stdin, std::function<void()> on_stop)
    : on_stop_(std::move(on_stop)) {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  // Blocking comes first: an unblocked signal would take its default action and end the process
  // instead of waiting to be read.
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  signals_ = UniqueFd(signalfd(-1, &set, SFD_CLOEXEC));
  wake_ = UniqueFd(eventfd(0, EFD_CLOEXEC));
  if (ok())
    thread_ = std::thread([this, watch_stdin] { watch(watch_stdin); });
}

ShutdownWatch::~ShutdownWatch() {
  if (thread_.joinable()) {
    const uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(wake_.get(), &one, sizeof one);
    thread_.join();
  }
}

void ShutdownWatch::watch(bool watch_stdin) {
  pollfd fds[3] = {{signals_.get(), POLLIN, 0}, {wake_.get(), POLLIN, 0}, {0, POLLIN, 0}};
  const nfds_t count = watch_stdin ? 3 : 2;
  for (;;) {
    if (poll(fds, count, -1) < 0) {
      if (errno == EINTR)
        continue;
      return;
    }
    // Looked at before the signals, so a destructor's wake-up wins over a signal pending at the
    // same moment and on_stop_ is not called.
    if (fds[1].revents != 0)
      return;
    if (fds[0].revents != 0) {
      signalfd_siginfo info;
      [[maybe_unused]] const auto got = ::read(signals_.get(), &info, sizeof info);
      on_stop_();
      return;
    }
    if (watch_stdin && fds[2].revents != 0) {
      char buffer[256];
      const auto got = ::read(0, buffer, sizeof buffer);
      if (got <= 0) {
        on_stop_();
        return;
      }
    }
  }
}

} // namespace kestrani::market
