#pragma once

#include "core/app_state.h"
#include "core/clock.h"
#include "generation/generation_fetch.h"
#include "generation/watch_report.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kestrani {

struct WatchSettings {
  std::string api_gateway_host;     // host[:port] of the open-API gateway
  GenerationFetch* fetch = nullptr; // where the requests go; the web when null
  int workers = 5;
};

// The supplier watch: asks the open API again for each remembered offer with
// the request engine of a run (the credential ring, retries, pacing, the
// call-limit pauses), five workers at a time, and judges what changed.
// start() and stop() are never called at once from two threads; the workers
// never wait for their caller. Destroying the watch stops it and joins its
// workers.
class OfferWatch {
public:
  // Told on a worker's thread each time an offer is judged.
  using ProgressObserver = std::function<void(int done, int total)>;

  OfferWatch(AppState& state, WatchSettings settings, const Clock& clock = system_clock());
  ~OfferWatch();
  OfferWatch(const OfferWatch&) = delete;
  OfferWatch& operator=(const OfferWatch&) = delete;

  // Told on a worker's thread when pause_notice() has changed.
  using NoticeObserver = std::function<void()>;

  // Both are set before the first start().
  void set_progress_observer(ProgressObserver observer);
  void set_notice_observer(NoticeObserver observer);

  // Starts the workers over targets; false while a watch goes on. Targets
  // without a snapshot are judged at once without a request.
  bool start(std::vector<WatchTarget> targets);
  // The workers end at their next check point; transfers in flight are aborted.
  void stop();
  // Waits until every worker has ended and joins them; false when the
  // deadline passed first.
  bool wait_until_ended(std::chrono::milliseconds deadline);

  bool running() const;
  bool stopped() const { return cancel_.load(); }
  int done() const { return done_.load(); }
  int total() const;
  // Why the watch pauses and when it goes on; "" when it does not.
  std::string pause_notice() const;
  // Every target's outcome in target order; one not judged (the watch was
  // stopped first) is "not answered".
  std::vector<WatchOutcome> outcomes() const;

private:
  void worker(int worker_number);
  bool pause_for_call_limit(std::chrono::seconds wait);
  void join_all();

  AppState& state_;
  WatchSettings settings_;
  const Clock& clock_;
  ProgressObserver observer_;
  NoticeObserver notice_observer_;

  std::vector<WatchTarget> targets_; // fixed while workers run
  std::atomic<int> next_{0};
  std::atomic<int> done_{0};
  std::atomic<bool> cancel_{false};

  mutable std::mutex mutex_;
  std::condition_variable ended_;
  std::vector<std::optional<WatchOutcome>> outcomes_; // guarded by mutex_
  std::vector<std::thread> threads_;
  int live_workers_ = 0; // guarded by mutex_
  std::string notice_;   // guarded by mutex_
};

} // namespace kestrani
