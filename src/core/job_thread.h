#pragma once

#include "core/worker_priority.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace kestrani {

// One job at a time on a thread of its own, for an owner that tells the job's
// end to its observers: the job calls end() just before it tells, under the
// owner's lock, so that running() is false for anyone who has heard of the
// end. The owner calls start() under that same lock (the job waits for it
// before telling anything). start(), wait_until_ended() and the destructor
// come from one thread; running() from any.
class JobThread {
public:
  JobThread() = default;
  ~JobThread() { wait_until_ended(); }
  JobThread(const JobThread&) = delete;
  JobThread& operator=(const JobThread&) = delete;

  // Runs job on a new thread; false while the last one has not ended.
  bool start(std::function<void()> job) {
    {
      std::lock_guard lock(mutex_);
      if (running_)
        return false;
      running_ = true;
    }
    if (thread_.joinable())
      thread_.join(); // it has ended: only its return is left
    thread_ = std::thread([job = std::move(job)] {
      lower_worker_priority();
      job();
    });
    return true;
  }
  // The job has done all it does but return.
  void end() {
    std::lock_guard lock(mutex_);
    running_ = false;
    ended_.notify_all();
  }
  bool running() const {
    std::lock_guard lock(mutex_);
    return running_;
  }
  // Waits until the job has ended and joins its thread; false when the
  // deadline passed first.
  bool wait_until_ended(std::chrono::milliseconds deadline) {
    {
      std::unique_lock lock(mutex_);
      if (!ended_.wait_for(lock, deadline, [this] { return !running_; }))
        return false;
    }
    join();
    return true;
  }
  void wait_until_ended() {
    {
      std::unique_lock lock(mutex_);
      ended_.wait(lock, [this] { return !running_; });
    }
    join();
  }

private:
  void join() {
    if (thread_.joinable())
      thread_.join();
  }

  mutable std::mutex mutex_;
  std::condition_variable ended_;
  bool running_ = false; // guarded by mutex_
  std::thread thread_;
};

} // namespace kestrani
