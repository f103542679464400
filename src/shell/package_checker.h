#pragma once

#include "core/job_thread.h"
#include "core/observer_list.h"
#include "generation/package_check.h"

#include <mutex>
#include <string>

namespace kestrani {

// "检查数据包" as the window asks it: a package checked against the listing
// assistant's rules and its report written, on a thread of its own, one check
// at a time. The outcome is told to the observers on that thread, under the
// checker's lock; they must not call back. start(), wait_until_ended() and the
// destructor come from one thread. A check cannot be cut short: it reads one
// file and writes one report.
class PackageChecker {
public:
  using Observer = std::function<void(const std::string& package, const CheckOutcome& outcome)>;

  PackageChecker() = default;
  ~PackageChecker() { job_.wait_until_ended(); }
  PackageChecker(const PackageChecker&) = delete;
  PackageChecker& operator=(const PackageChecker&) = delete;

  // Starts checking the package; false while a check goes on.
  bool start(std::string package, CheckOptions options);
  bool running() const { return job_.running(); }
  // Waits for the check under way, if any, and joins its thread.
  void wait_until_ended() { job_.wait_until_ended(); }

  int subscribe(Observer observer);
  void unsubscribe(int id);

private:
  std::mutex mutex_;
  ObserverList<std::string, CheckOutcome> observers_; // guarded by mutex_
  JobThread job_;                                     // goes first: the check tells observers_
};

} // namespace kestrani
