#pragma once

#include "collection/crawler.h"
#include "core/app_state.h"
#include "generation/completion_report.h"
#include "generation/run_controls.h"
#include "shell/session.h"

#include <QElapsedTimer>
#include <QObject>

#include <memory>
#include <string>
#include <vector>

class QTimer;

namespace kestrani::ui {

// A change of the item list as the window takes it: many changes of one
// event-loop turn come as few updates (appends one after another are one).
struct ListUpdate {
  enum class Kind { Appended, Removed, Cleared };
  Kind kind = Kind::Appended;
  std::vector<ItemRow> appended{}; // Appended: the rows added at the end, in order
  std::vector<size_t> removed{};   // Removed: the rows as they stood before, ascending
};

// The one way from the engine to the widgets. It owns every subscription the
// window has (the item list, the log, the run buttons, the run's report, the
// package checks, the supplier watch) and
// looks at the crawls and the run four times a second. Engine observers, called
// from any thread under the engine's locks, only store what changed and ask
// for one delivery on this object's thread; there everything stored since the
// last one is emitted as signals, in the order it happened. Widgets connect to
// these signals only, so no widget is ever reached from a worker thread and no
// slot runs under an engine lock.
class EngineBridge : public QObject {
  Q_OBJECT
public:
  static constexpr int kWatchMs = 250;
  // The least time between two deliveries: what the workers tell within one
  // frame goes to the widgets together, so that the window repaints once a
  // frame at most however fast a run goes.
  static constexpr int kDeliveryMs = 16;

  explicit EngineBridge(Session& session, QObject* parent = nullptr);
  ~EngineBridge() override;

  // The item list as it stood when the bridge subscribed, taken once by the
  // list model before the first delivery: with the updates after it, it
  // misses and repeats nothing.
  std::vector<ItemRow> take_list_snapshot();
  // The run buttons' state as last delivered.
  const RunControlState& run_controls() const { return controls_; }
  // Whether crawls were running at the last look.
  bool crawls_running() const { return crawls_running_; }

  // Emits what is waiting now (the event loop does it otherwise).
  void deliver();
  // Looks at the crawls and the run now (the timer does it otherwise).
  void watch();

signals:
  void listUpdated(const kestrani::ui::ListUpdate& update);
  // Log text that came in since the last delivery, whole appends in order.
  void logAppended(const std::string& text);
  void runControlsChanged(const kestrani::RunControlState& state);
  // While crawls run, at every look; once more with crawls == 0 when they end.
  void crawlProgressChanged(const kestrani::CrawlProgress& progress);
  // Time to look at the generation run's progress again.
  void runProgressDue();
  // A run has finished; places says where its package and pictures went.
  void runReported(const kestrani::RunReport& report, const kestrani::ReportPlaces& places);
  // A package check has ended.
  void packageChecked(const std::string& package, const kestrani::CheckOutcome& outcome);
  // The supplier watch moved on: each phase it went through, its progress
  // and pause notice as they stand at the delivery.
  void supplierWatchChanged(const kestrani::SupplierWatchStatus& status);

private:
  // Emits what is waiting now, or once kDeliveryMs have passed since the last
  // delivery.
  void deliver_soon();

  struct Inbox;

  Session& session_;
  std::shared_ptr<Inbox> inbox_; // also held by the run's report observer
  std::vector<ItemRow> snapshot_;
  int list_subscription_ = 0;
  int log_subscription_ = 0;
  int controls_subscription_ = 0;
  int supplier_watch_subscription_ = 0;
  int check_subscription_ = 0;
  QTimer* watch_timer_;
  QTimer* delivery_timer_;       // a delivery held back until kDeliveryMs have passed
  QElapsedTimer since_delivery_; // started at each delivery
  RunControlState controls_;
  bool crawls_running_ = false;
};

} // namespace kestrani::ui
