#pragma once

#include <curl/curl.h>

#include <chrono>
#include <memory>
#include <vector>

#include <poll.h>

namespace kestrani {

// A libcurl multi handle driven by its sockets. libcurl names the sockets its
// transfers wait on and how long it may wait; one poll over them tells it
// which are ready, and only the transfers on those sockets run. Driven by
// curl_multi_perform instead, libcurl runs every transfer in the handle at
// each turn and polls each one's socket again by itself: a system call per
// transfer per turn, most of them finding nothing.
//
// Used by one thread at a time.
class MultiDriver {
public:
  MultiDriver();
  ~MultiDriver();
  MultiDriver(const MultiDriver&) = delete;
  MultiDriver& operator=(const MultiDriver&) = delete;

  // Null when libcurl could not make the handle.
  CURLM* multi() const { return multi_.get(); }

  // Waits at most limit for a socket to be ready or for libcurl's own timer,
  // and lets libcurl act on what is due. Every kSweepPeriod each transfer on a
  // socket runs once whether its socket is ready or not, so that its progress
  // callback is called: a transfer waiting on a silent server still notices
  // that it stalled. running is set to the transfers still going, as of the
  // last time libcurl acted. False on a libcurl error.
  bool step(std::chrono::milliseconds limit, int* running = nullptr);

  static constexpr std::chrono::milliseconds kSweepPeriod{200};

private:
  using Clock = std::chrono::steady_clock;
  struct MultiDeleter {
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
  };

  static int on_socket(CURL* easy, curl_socket_t socket, int what, void* user, void* socket_data);
  static int on_timer(CURLM* multi, long timeout_ms, void* user);
  bool act(curl_socket_t socket, int events);

  std::vector<pollfd> watched_; // the sockets libcurl waits on, with what it waits for
  bool timer_set_ = false;
  Clock::time_point timer_{};
  Clock::time_point last_sweep_ = Clock::now();
  int running_ = 0;
  std::unique_ptr<CURLM, MultiDeleter> multi_;
};

} // namespace kestrani
