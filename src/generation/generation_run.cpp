/*
 * Shares a run's items out among its workers, holds the workers at a gate while the run is paused,
 * and collects the results. Workers take numbers from claim and stop at pass_gate until the gate
 * opens or the run ends. gate_mutex_ guards the pause state and its times, package_mutex_ the
 * package, failed items and check outcome; no method here holds both. The done marks have no lock,
 * so mark_done must be finished before workers start claiming.
 */
#include "generation/generation_run.h"

#include <algorithm>

namespace kestrani {

// Numbers count from 1. One out of range gets a shared empty row, so the reference stays valid.
const ItemRow& GenerationRun::item(int number) const {
  static const ItemRow kNoRow;
  if (number < 1 || static_cast<size_t>(number) > items_.size())
    return kNoRow;
  return items_[static_cast<size_t>(number - 1)];
}

// The exchange gives each number to one caller; when it fails, it reloads current. Done numbers
// are used up and passed over: with 3 items and number 1 done, the first call moves claimed_ to 1,
// then to 2, and returns 2. 0 means none are left.
int GenerationRun::claim() {
  int current = claimed_.load();
  while (current < total_) {
    if (claimed_.compare_exchange_weak(current, current + 1)) {
      const int number = current + 1;
      if (static_cast<size_t>(number) <= done_.size() && done_[static_cast<size_t>(number - 1)]) {
        current = claimed_.load();
        continue;
      }
      return number;
    }
  }
  return 0;
}

void GenerationRun::mark_done(int number) {
  if (number < 1 || number > total_)
    return;
  if (done_.empty())
    done_.assign(static_cast<size_t>(total_), 0);
  done_[static_cast<size_t>(number - 1)] = 1;
}

void GenerationRun::pause() {
  std::lock_guard lock(gate_mutex_);
  if (paused_ || stopped_)
    return;
  paused_ = true;
  paused_since_ = Clock::now();
  reopen_at_.reset();
}

void GenerationRun::resume() {
  {
    std::lock_guard lock(gate_mutex_);
    if (paused_)
      paused_total_ += Clock::now() - paused_since_;
    paused_ = false;
    reopen_at_.reset();
  }
  gate_open_.notify_all();
}

void GenerationRun::stop() {
  {
    std::lock_guard lock(gate_mutex_);
    // Only the first stop sets the end. Stopped while paused, the run ends where that pause began,
    // as the open pause is not yet in paused_total_.
    if (!stopped_)
      stopped_at_ = paused_ ? paused_since_ : Clock::now();
    stopped_ = true;
    paused_ = false;
    reopen_at_.reset();
  }
  gate_open_.notify_all();
}

GenerationRun::Clock::duration GenerationRun::working_time(Clock::time_point now) const {
  std::lock_guard lock(gate_mutex_);
  // Started at 0, paused from 10 to 15 and again at 20, the run has worked 20 - 0 - 5 = 15 at any
  // later moment of that pause.
  const Clock::time_point end = stopped_at_ ? *stopped_at_ : paused_ ? paused_since_ : now;
  return std::max(Clock::duration{}, end - started_at_ - paused_total_);
}

bool GenerationRun::paused() const {
  std::lock_guard lock(gate_mutex_);
  return paused_;
}

int GenerationRun::waiting_at_gate() const {
  std::lock_guard lock(gate_mutex_);
  // Threads already let through may still be counted in waiting_ until they get the lock back,
  // hence 0 once the gate is open.
  return paused_ ? waiting_ : 0;
}

bool GenerationRun::pause_until(std::chrono::steady_clock::time_point until) {
  std::lock_guard lock(gate_mutex_);
  if (stopped_.load())
    return false;
  // Closed already: its time stands, as the user was told it.
  if (paused_)
    return false;
  paused_ = true;
  paused_since_ = Clock::now();
  reopen_at_ = until;
  return true;
}

std::optional<std::chrono::steady_clock::time_point> GenerationRun::reopens_at() const {
  std::lock_guard lock(gate_mutex_);
  return reopen_at_;
}

bool GenerationRun::pass_gate() {
  bool reopened = false;
  {
    std::unique_lock lock(gate_mutex_);
    ++waiting_;
    // Tested again after every wake-up, which may be spurious or come after the gate has closed
    // again.
    while (paused_ && !stopped_.load()) {
      if (!reopen_at_) {
        gate_open_.wait(lock);
        continue;
      }
      // Copied because the wait releases the lock, and resume or stop may clear reopen_at_
      // meanwhile.
      const auto at = *reopen_at_;
      if (std::chrono::steady_clock::now() < at) {
        gate_open_.wait_until(lock, at);
        continue;
      }
      // The first thread to find the time past opens the gate for all, so just one reports the
      // reopening. With no thread here, the gate stays closed beyond its time.
      paused_ = false;
      paused_total_ += Clock::now() - paused_since_;
      reopen_at_.reset();
      reopened = true;
      gate_open_.notify_all();
    }
    --waiting_;
  }
  // Called without the lock, so the observer can use methods that take gate_mutex_.
  if (reopened && reopen_observer_)
    reopen_observer_();
  return !stopped_.load();
}

void GenerationRun::set_package_destination(PackageDestination destination, std::string path) {
  std::lock_guard lock(package_mutex_);
  package_destination_ = destination;
  package_path_ = std::move(path);
}

void GenerationRun::record_failed_item(int item_number, ItemRow row) {
  std::lock_guard lock(package_mutex_);
  failed_items_.emplace_back(item_number, std::move(row));
}

std::vector<ItemRow> GenerationRun::failed_items() const {
  std::vector<std::pair<int, ItemRow>> items;
  {
    std::lock_guard lock(package_mutex_);
    items = failed_items_;
  }
  // Items are recorded in the order they fail; sorting the copy by number needs no lock.
  std::sort(items.begin(), items.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<ItemRow> rows;
  rows.reserve(items.size());
  for (auto& [number, row] : items)
    rows.push_back(std::move(row));
  return rows;
}

void GenerationRun::set_failed_list_path(std::string path) {
  std::lock_guard lock(package_mutex_);
  failed_list_path_ = std::move(path);
}

std::string GenerationRun::failed_list_path() const {
  std::lock_guard lock(package_mutex_);
  return failed_list_path_;
}

GenerationRun::PackageDestination GenerationRun::package_destination() const {
  std::lock_guard lock(package_mutex_);
  return package_destination_;
}

std::string GenerationRun::package_path() const {
  std::lock_guard lock(package_mutex_);
  return package_path_;
}

void GenerationRun::set_check(CheckOutcome outcome) {
  std::lock_guard lock(package_mutex_);
  check_ = std::move(outcome);
}

std::optional<CheckOutcome> GenerationRun::check() const {
  std::lock_guard lock(package_mutex_);
  return check_;
}

} // namespace kestrani
