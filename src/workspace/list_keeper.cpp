/*
 * Copies list changes into a mirror and writes that mirror to the workspace in batches. on_change
 * edits mirror_ and the flags under mutex_; a worker thread wakes once a tick and calls flush,
 * which copies the due rows under that lock but writes them after releasing it, so a slow commit
 * does not hold up on_change.
 */
#include "workspace/list_keeper.h"
#include "core/worker_priority.h"

namespace kestrani {

ListKeeper::ListKeeper(AppState& state, Workspace& workspace, std::chrono::milliseconds tick)
    : state_(state), workspace_(workspace), tick_(tick) {
  std::vector<ItemRow> rows_now;
  subscription_ =
      state_.subscribe_list([this](const ItemListChange& change) { on_change(change); }, &rows_now);
  {
    std::lock_guard lock(mutex_);
    // Changes may have come in between subscribing and here: they are in mirror_ already.
    if (!dirty_) {
      mirror_ = std::move(rows_now);
      kept_rows_ = mirror_.size();
    }
  }
  thread_ = std::thread([this] {
    lower_worker_priority();
    run();
  });
}

ListKeeper::~ListKeeper() {
  // Unsubscribing comes first, so that the last flush, run once the worker is joined, picks up
  // whatever changes are left.
  state_.unsubscribe(subscription_);
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
  flush();
}

void ListKeeper::on_change(const ItemListChange& change) {
  // Called under the list's lock: only records the change.
  std::lock_guard lock(mutex_);
  switch (change.kind) {
  case ItemListChange::Kind::Appended:
    mirror_.push_back(change.item);
    break;
  case ItemListChange::Kind::Deleted:
    if (change.row < mirror_.size())
      mirror_.erase(mirror_.begin() + static_cast<std::ptrdiff_t>(change.row));
    rewrite_ = true;
    break;
  case ItemListChange::Kind::Cleared:
    mirror_.clear();
    rewrite_ = true;
    break;
  case ItemListChange::Kind::DeletedRows:
    // The rows are ascending, as they stood before the change.
    if (change.rows.empty() || change.rows.back() < mirror_.size())
      erase_rows_at(mirror_, change.rows);
    rewrite_ = true;
    break;
  }
  dirty_ = true;
}

void ListKeeper::run() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    // on_change does not notify, so changes gather for the whole tick; only stopping_ cuts the
    // wait short.
    changed_.wait_for(lock, tick_, [this] { return stopping_; });
    if (stopping_)
      break;
    if (!dirty_)
      continue;
    // flush locks mutex_ itself, and a std::mutex must not be locked twice by one thread.
    lock.unlock();
    flush();
    lock.lock();
  }
}

void ListKeeper::flush() {
  std::lock_guard order(flush_mutex_);
  std::vector<ItemRow> rows;
  bool rewrite = false;
  {
    std::lock_guard lock(mutex_);
    if (!dirty_)
      return;
    // With 5 rows in mirror_ and kept_rows_ at 3, an append-only flush copies rows 3 and 4, then
    // sets kept_rows_ to 5.
    rewrite = rewrite_;
    if (rewrite)
      rows = mirror_;
    else
      rows.assign(mirror_.begin() + static_cast<std::ptrdiff_t>(kept_rows_), mirror_.end());
    // Moved on before the write is known to have worked: a failure sets rewrite_ below, so the
    // next flush takes the whole mirror and ignores this count.
    kept_rows_ = mirror_.size();
    rewrite_ = false;
    dirty_ = false;
  }
  const auto started = std::chrono::steady_clock::now();
  const bool kept = rewrite ? workspace_.replace_list(rows) : workspace_.append_list_rows(rows);
  const double ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
  std::lock_guard lock(mutex_);
  ++commits_;
  commit_ms_ += ms;
  if (!kept) {
    // Tried again at the next tick, as a whole.
    rewrite_ = true;
    dirty_ = true;
  }
}

int ListKeeper::commits() const {
  std::lock_guard lock(mutex_);
  return commits_;
}

double ListKeeper::commit_milliseconds() const {
  std::lock_guard lock(mutex_);
  return commit_ms_;
}

} // namespace kestrani
