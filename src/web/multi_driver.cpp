/*
 * Drives many libcurl transfers from one thread with a single poll call. While libcurl works it
 * calls on_socket and on_timer, which only record what it wants in watched_ and timer_. step waits
 * on that record, then hands ready sockets, an expired timer and a periodic sweep back to libcurl
 * through act. Each act can run the callbacks again and change the record, so step loops over
 * copies and never over watched_ itself while libcurl acts.
 */
#include "web/multi_driver.h"

#include "web/web_fetch.h"

#include <algorithm>
#include <cerrno>

namespace kestrani {

MultiDriver::MultiDriver() {
  web_global_init();
  multi_.reset(curl_multi_init());
  if (!multi_)
    return;
  curl_multi_setopt(multi_.get(), CURLMOPT_SOCKETFUNCTION, &MultiDriver::on_socket);
  curl_multi_setopt(multi_.get(), CURLMOPT_SOCKETDATA, this);
  curl_multi_setopt(multi_.get(), CURLMOPT_TIMERFUNCTION, &MultiDriver::on_timer);
  curl_multi_setopt(multi_.get(), CURLMOPT_TIMERDATA, this);
}

// multi_ is declared last and so destroyed first: callbacks made during curl_multi_cleanup still
// find watched_ and the timer alive.
MultiDriver::~MultiDriver() = default;

int MultiDriver::on_socket(CURL*, curl_socket_t socket, int what, void* user, void*) {
  auto* self = static_cast<MultiDriver*>(user);
  auto found = std::find_if(self->watched_.begin(), self->watched_.end(),
                            [socket](const pollfd& p) { return p.fd == socket; });
  if (what == CURL_POLL_REMOVE) {
    if (found != self->watched_.end())
      self->watched_.erase(found);
    return 0;
  }
  short events = 0;
  if (what == CURL_POLL_IN || what == CURL_POLL_INOUT)
    events |= POLLIN;
  if (what == CURL_POLL_OUT || what == CURL_POLL_INOUT)
    events |= POLLOUT;
  if (found == self->watched_.end())
    self->watched_.push_back(pollfd{socket, events, 0});
  else
    found->events = events;
  return 0;
}

int MultiDriver::on_timer(CURLM*, long timeout_ms, void* user) {
  auto* self = static_cast<MultiDriver*>(user);
  // A negative timeout is libcurl's request to delete the timer; zero means it is due at once.
  self->timer_set_ = timeout_ms >= 0;
  if (self->timer_set_)
    self->timer_ = Clock::now() + std::chrono::milliseconds(timeout_ms);
  return 0;
}

bool MultiDriver::act(curl_socket_t socket, int events) {
  return curl_multi_socket_action(multi_.get(), socket, events, &running_) == CURLM_OK;
}

bool MultiDriver::step(std::chrono::milliseconds limit, int* running) {
  if (!multi_)
    return false;
  auto wait = std::max(limit, std::chrono::milliseconds::zero());
  if (timer_set_) {
    // Rounded up, since 0.4 ms left would otherwise become a zero wait and step would spin until
    // the timer is due.
    wait =
        std::min(wait, std::max(std::chrono::ceil<std::chrono::milliseconds>(timer_ - Clock::now()),
                                std::chrono::milliseconds::zero()));
  }
  int ready = 0;
  if (wait.count() > 0 || !watched_.empty()) {
    for (pollfd& p : watched_)
      p.revents = 0;
    ready = ::poll(watched_.data(), watched_.size(), static_cast<int>(wait.count()));
    // A signal that interrupts poll counts as nothing ready, and the timer and the sweep still get
    // their turn.
    if (ready < 0 && errno != EINTR)
      return false;
  }
  bool ok = true;
  if (ready > 0) {
    // libcurl may change what it watches while it acts: what was ready is taken first.
    std::vector<pollfd> fired;
    for (const pollfd& p : watched_) {
      if (p.revents != 0)
        fired.push_back(p);
    }
    for (const pollfd& p : fired) {
      int events = 0;
      if (p.revents & (POLLIN | POLLHUP))
        events |= CURL_CSELECT_IN;
      if (p.revents & POLLOUT)
        events |= CURL_CSELECT_OUT;
      if (p.revents & (POLLERR | POLLNVAL))
        events |= CURL_CSELECT_ERR;
      // act stands before ok so that an earlier error does not short-circuit the remaining
      // sockets.
      ok = act(p.fd, events) && ok;
    }
  }
  const auto now = Clock::now();
  if (timer_set_ && now >= timer_) {
    // Cleared before act, because libcurl may set a new timer from inside it; clearing afterwards
    // would lose that one.
    timer_set_ = false;
    ok = act(CURL_SOCKET_TIMEOUT, 0) && ok;
  }
  if (now - last_sweep_ >= kSweepPeriod) {
    // Without readiness given, libcurl looks at the socket itself.
    last_sweep_ = now;
    std::vector<curl_socket_t> sockets;
    for (const pollfd& p : watched_)
      sockets.push_back(p.fd);
    for (curl_socket_t socket : sockets)
      ok = act(socket, 0) && ok;
  }
  if (running)
    *running = running_;
  return ok;
}

} // namespace kestrani
