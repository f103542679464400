#include "shell/package_checker.h"

namespace kestrani {

bool PackageChecker::start(std::string package, CheckOptions options) {
  {
    std::lock_guard lock(mutex_);
    if (running_)
      return false;
  }
  if (thread_.joinable())
    thread_.join(); // the last check has told its outcome
  std::lock_guard lock(mutex_);
  running_ = true;
  thread_ = std::thread([this, package = std::move(package), options = std::move(options)] {
    const CheckOutcome outcome = check_package_and_report(package, options);
    std::lock_guard guard(mutex_);
    running_ = false;
    observers_.notify(package, outcome);
    ended_.notify_all();
  });
  return true;
}

bool PackageChecker::running() const {
  std::lock_guard lock(mutex_);
  return running_;
}

void PackageChecker::wait_until_ended() {
  {
    std::unique_lock lock(mutex_);
    ended_.wait(lock, [this] { return !running_; });
  }
  if (thread_.joinable())
    thread_.join();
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
