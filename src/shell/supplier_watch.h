#pragma once

#include "core/app_state.h"
#include "core/job_thread.h"
#include "core/observer_list.h"
#include "generation/offer_watch.h"
#include "workspace/workspace.h"

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace kestrani {

// One row of the watch page's table: one change of one offer.
struct WatchTableRow {
  std::string offer_id;
  std::string title;
  WatchKind kind = WatchKind::price;
  std::string what; // the change's label ("价格上涨 12.5%")
  std::string old_value;
  std::string new_value;
  double percent = 0;
  std::string package;
  std::string address;
};

// The rows of a watch's table: every change, gone and unanswered offer; only
// those of kind when given. Price changes come first, the largest change
// (up or down) first, then the others by offer id.
std::vector<WatchTableRow> watch_table_rows(const std::vector<WatchOutcome>& outcomes,
                                            std::optional<WatchKind> kind = std::nullopt);

// The offers that changed, as item list rows (title, price as it is now,
// address, offer id), for a run with the current listing rules. Gone and
// unanswered offers are left out: there is nothing to fetch of them.
std::vector<ItemRow> changed_offer_rows(const std::vector<WatchOutcome>& outcomes);

// Where the window's supplier watch stands, as its observers are told.
struct SupplierWatchStatus {
  enum class Phase {
    idle,              // no check yet
    reading,           // the generated offers are being read from the workspace
    nothing_generated, // ended before it began: nothing was ever generated
    checking,          // the workers ask again for each offer
    ended,             // a check ended, also when stopped
  };
  Phase phase = Phase::idle;
  int done = 0;
  int total = 0;
  std::string pause_notice; // checking: why the watch pauses; "" when it does not
  bool stopped = false;     // ended: stopped before every offer was judged
  // ended: every offer's outcome in target order
  std::shared_ptr<const std::vector<WatchOutcome>> outcomes;
};

// The window's supplier watch: every offer generated, read from the workspace
// and asked again by an OfferWatch, all off the caller's thread. A check runs
// on a thread of its own that reads the offers, starts the workers and waits
// for them; observers are told each step from that thread or the workers',
// under the watch's lock, and must not call back. start(), wait_until_ended()
// and the destructor come from one thread; stop() and status() from any.
class SupplierWatch {
public:
  using Observer = std::function<void(const SupplierWatchStatus&)>;

  SupplierWatch(AppState& state, Workspace& workspace, std::string api_gateway_host);
  // Stops a check and joins its threads.
  ~SupplierWatch();
  SupplierWatch(const SupplierWatch&) = delete;
  SupplierWatch& operator=(const SupplierWatch&) = delete;

  // Starts a check; false while one goes on. Whether anything was generated
  // to check is told to the observers (nothing_generated).
  bool start();
  // The check ends at its workers' next check point; transfers in flight are
  // aborted. A check still reading ends without asking anything.
  void stop();
  // Waits until the check has ended and joins its threads; false when the
  // deadline passed first.
  bool wait_until_ended(std::chrono::milliseconds deadline) {
    return job_.wait_until_ended(deadline);
  }
  void wait_until_ended() { job_.wait_until_ended(); }

  // From start() until the end has been told.
  bool running() const { return job_.running(); }
  SupplierWatchStatus status() const;

  // The observer is told every change from now on; returns the id unsubscribe takes.
  int subscribe(Observer observer);
  void unsubscribe(int id);

private:
  void check();
  void set_status(SupplierWatchStatus status); // under mutex_

  Workspace& workspace_;
  OfferWatch watch_;
  mutable std::mutex mutex_;
  bool cancel_ = false;                         // guarded by mutex_
  SupplierWatchStatus status_;                  // guarded by mutex_
  ObserverList<SupplierWatchStatus> observers_; // guarded by mutex_
  JobThread job_;                               // goes first: the check uses everything above
};

} // namespace kestrani
