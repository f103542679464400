/*
 * Runs one package check on the job's thread and hands its outcome to the observers under the
 * mutex that also guards subscribing.
 */
#include "shell/package_checker.h"

namespace kestrani {

bool PackageChecker::start(std::string package, CheckOptions options) {
  std::lock_guard lock(mutex_);
  return job_.start([this, package = std::move(package), options = std::move(options)] {
    const CheckOutcome outcome = check_package_and_report(package, options);
    // Locked only after the check, so subscribing need not wait for its file work.
    std::lock_guard guard(mutex_);
    job_.end();
    observers_.notify(package, outcome);
  });
}

int PackageChecker::subscribe(Observer observer) {
  std::lock_guard lock(mutex_);
  return observers_.add(std::move(observer));
}

void PackageChecker::unsubscribe(int id) {
  std::lock_guard lock(mutex_);
  observers_.remove(id);
}

} // namespace kestrani
