/*
 * Checks generated offers again on a job thread and turns the outcomes into rows for the window.
 * start() launches check(), which reads the targets, hands them to the OfferWatch, waits for it
 * and publishes every phase through set_status. The watch's callbacks, stop() and status() meet
 * check() at mutex_, so a phase and the work it stands for change together.
 */
#include "shell/supplier_watch.h"

#include <algorithm>
#include <cmath>

namespace kestrani {

std::vector<WatchTableRow> watch_table_rows(const std::vector<WatchOutcome>& outcomes,
                                            std::optional<WatchKind> kind) {
  std::vector<WatchTableRow> rows;
  for (const WatchOutcome& outcome : outcomes)
    for (const WatchChange& change : outcome.changes) {
      if (kind && change.kind != *kind)
        continue;
      const WatchTarget& t = outcome.target;
      rows.push_back({t.offer_id, t.title, change.kind, watch_change_label(change),
                      change.old_value, change.new_value, change.percent, t.package, t.address});
    }
  // Percent is compared by size alone: -20 comes before 12.5. Equal sizes and the other kinds fall
  // back to the offer id, compared as text, so "10" sorts before "9"; several such changes of one
  // offer keep their order.
  std::stable_sort(rows.begin(), rows.end(), [](const WatchTableRow& a, const WatchTableRow& b) {
    const bool a_price = a.kind == WatchKind::price;
    const bool b_price = b.kind == WatchKind::price;
    if (a_price != b_price)
      return a_price;
    if (a_price && std::fabs(a.percent) != std::fabs(b.percent))
      return std::fabs(a.percent) > std::fabs(b.percent);
    return a.offer_id < b.offer_id;
  });
  return rows;
}

std::vector<ItemRow> changed_offer_rows(const std::vector<WatchOutcome>& outcomes) {
  std::vector<ItemRow> rows;
  for (const WatchOutcome& outcome : outcomes) {
    if (outcome.state != WatchOutcome::State::changed)
      continue;
    const WatchTarget& t = outcome.target;
    // Without a snapshot or a price change the price stays empty; with several price changes the
    // last one wins.
    std::string price = t.snapshot ? t.snapshot->price : std::string();
    for (const WatchChange& change : outcome.changes)
      if (change.kind == WatchKind::price)
        price = change.new_value;
    std::string title = t.title;
    for (const WatchChange& change : outcome.changes)
      if (change.kind == WatchKind::title)
        title = change.new_value;
    rows.push_back(ItemRow{title, price, t.address, t.offer_id});
  }
  return rows;
}

SupplierWatch::SupplierWatch(AppState& state, Workspace& workspace, std::string api_gateway_host)
    : workspace_(workspace), watch_(state, WatchSettings{std::move(api_gateway_host)}) {
  watch_.set_progress_observer([this](int done, int) {
    std::lock_guard lock(mutex_);
    // A count that arrives outside the checking phase is dropped, so it cannot overwrite the final
    // status.
    if (status_.phase != SupplierWatchStatus::Phase::checking)
      return;
    SupplierWatchStatus status = status_;
    // Workers tell their counts after taking them, not always in order.
    status.done = std::max(status.done, done);
    set_status(std::move(status));
  });
  watch_.set_notice_observer([this] {
    std::lock_guard lock(mutex_);
    if (status_.phase != SupplierWatchStatus::Phase::checking)
      return;
    SupplierWatchStatus status = status_;
    status.pause_notice = watch_.pause_notice();
    set_status(std::move(status));
  });
}

SupplierWatch::~SupplierWatch() {
  stop();
  job_.wait_until_ended();
}

bool SupplierWatch::start() {
  std::lock_guard lock(mutex_);
  // The lock is held from before the thread starts, so check() cannot publish its result ahead of
  // the reading status. cancel_ is cleared only once the job is accepted: a refused start leaves
  // an earlier stop in force.
  if (!job_.start([this] { check(); }))
    return false;
  cancel_ = false;
  SupplierWatchStatus reading;
  reading.phase = SupplierWatchStatus::Phase::reading;
  set_status(std::move(reading));
  return true;
}

void SupplierWatch::check() {
  using Phase = SupplierWatchStatus::Phase;
  // The workspace may hold many generations: read on this thread, not the caller's.
  std::vector<WatchTarget> targets =
      workspace_.is_open() ? workspace_.watch_targets({}) : std::vector<WatchTarget>{};
  std::unique_lock lock(mutex_);
  // A stop during the reading shows up here. With 3 targets it ends as 0 of 3 done, stopped, with
  // three outcomes; with none, nothing_generated is told even after a stop.
  if (cancel_ || targets.empty()) {
    // Stopped before anything was asked: every offer is "not answered".
    std::vector<WatchOutcome> outcomes;
    for (const WatchTarget& target : targets)
      outcomes.push_back(judge_offer(target, std::nullopt, false));
    SupplierWatchStatus status;
    status.phase = targets.empty() ? Phase::nothing_generated : Phase::ended;
    status.total = static_cast<int>(targets.size());
    status.stopped = !targets.empty();
    status.outcomes = std::make_shared<const std::vector<WatchOutcome>>(std::move(outcomes));
    // start() needs the same lock, so a new check cannot tell its reading status before this end
    // is told.
    job_.end();
    set_status(std::move(status));
    return;
  }
  const int total = static_cast<int>(targets.size());
  // Under the lock: a stop() from now on reaches the workers.
  watch_.start(std::move(targets));
  // Workers may report already, but their callbacks wait for the lock and so find the checking
  // phase set.
  SupplierWatchStatus checking;
  checking.phase = Phase::checking;
  checking.total = total;
  set_status(std::move(checking));
  // Waiting with the lock held would block the workers' callbacks and stop().
  lock.unlock();

  while (!watch_.wait_until_ended(std::chrono::hours(1))) {
  }

  lock.lock();
  SupplierWatchStatus status;
  status.phase = Phase::ended;
  status.done = watch_.done();
  status.total = watch_.total();
  status.stopped = watch_.stopped();
  status.outcomes = std::make_shared<const std::vector<WatchOutcome>>(watch_.outcomes());
  job_.end();
  set_status(std::move(status));
}

void SupplierWatch::stop() {
  std::lock_guard lock(mutex_);
  // cancel_ covers a check that is still reading, watch_.stop() one whose workers run. As the
  // callbacks take mutex_ too, the watch must not call them from inside this call.
  cancel_ = true;
  watch_.stop();
}

SupplierWatchStatus SupplierWatch::status() const {
  std::lock_guard lock(mutex_);
  return status_;
}

int SupplierWatch::subscribe(Observer observer) {
  std::lock_guard lock(mutex_);
  return observers_.add(std::move(observer));
}

void SupplierWatch::unsubscribe(int id) {
  std::lock_guard lock(mutex_);
  observers_.remove(id);
}

// The caller holds mutex_, which is not recursive: an observer that called status() from here
// would lock up.
void SupplierWatch::set_status(SupplierWatchStatus status) {
  status_ = std::move(status);
  observers_.notify(status_);
}

} // namespace kestrani
