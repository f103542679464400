#include "shell/ui/engine_bridge.h"

#include <QTimer>

#include <mutex>

namespace kestrani::ui {

// What the engine's observers left for the next delivery. Shared with the
// run's report observer, which the runner may still be calling when the
// bridge goes: after that it reaches nobody.
struct EngineBridge::Inbox {
  std::mutex mutex;
  EngineBridge* bridge = nullptr; // null once the bridge is gone
  bool delivery_asked = false;
  bool urgent_delivery_asked = false;
  std::vector<ItemListChange> list;
  std::string log;
  std::vector<RunControlState> controls;
  std::vector<std::pair<RunReport, ReportPlaces>> reports;
  std::vector<SupplierWatchStatus> watch; // one per phase, the latest of each
  std::vector<std::pair<std::string, CheckOutcome>> checks;

  // Under mutex: one queued delivery for everything that arrives before it
  // runs. The list, the log and the watch's progress come in many times a
  // second and wait for the next frame's delivery; a change of the run's
  // state, a report or a check's end is rare and goes at the next turn.
  void ask_delivery(bool urgent = false) {
    if (!bridge)
      return;
    if (urgent && !urgent_delivery_asked) {
      urgent_delivery_asked = delivery_asked = true;
      QMetaObject::invokeMethod(bridge, &EngineBridge::deliver, Qt::QueuedConnection);
      return;
    }
    if (delivery_asked)
      return;
    delivery_asked = true;
    QMetaObject::invokeMethod(bridge, &EngineBridge::deliver_soon, Qt::QueuedConnection);
  }
};

EngineBridge::EngineBridge(Session& session, QObject* parent)
    : QObject(parent), session_(session), inbox_(std::make_shared<Inbox>()) {
  inbox_->bridge = this;
  controls_ = session_.run_controls().state();
  Inbox& inbox = *inbox_;
  list_subscription_ = session_.state().subscribe_list(
      [&inbox](const ItemListChange& change) {
        std::lock_guard lock(inbox.mutex);
        inbox.list.push_back(change);
        inbox.ask_delivery();
      },
      &snapshot_);
  log_subscription_ = session_.state().subscribe_log([&inbox](const std::string& text) {
    std::lock_guard lock(inbox.mutex);
    inbox.log += text;
    inbox.ask_delivery();
  });
  controls_subscription_ = session_.run_controls().subscribe([&inbox](const RunControlState& s) {
    std::lock_guard lock(inbox.mutex);
    inbox.controls.push_back(s);
    inbox.ask_delivery(/*urgent=*/true);
  });
  supplier_watch_subscription_ =
      session_.supplier_watch().subscribe([&inbox](const SupplierWatchStatus& status) {
        std::lock_guard lock(inbox.mutex);
        if (!inbox.watch.empty() && inbox.watch.back().phase == status.phase)
          inbox.watch.back() = status; // progress within a phase: only the latest counts
        else
          inbox.watch.push_back(status);
        inbox.ask_delivery();
      });
  check_subscription_ = session_.package_checker().subscribe(
      [&inbox](const std::string& package, const CheckOutcome& outcome) {
        std::lock_guard lock(inbox.mutex);
        inbox.checks.emplace_back(package, outcome);
        inbox.ask_delivery(/*urgent=*/true);
      });
  session_.runner().set_report_observer([inbox = inbox_, &runner = session_.runner(),
                                         &state = session_.state()](const RunReport& report) {
    // The reporting run is the runner's last until this returns.
    ReportPlaces places;
    if (const auto run = runner.last_run())
      places = report_places(*run, state.save_path());
    std::lock_guard lock(inbox->mutex);
    inbox->reports.emplace_back(report, std::move(places));
    inbox->ask_delivery(/*urgent=*/true);
  });

  delivery_timer_ = new QTimer(this);
  delivery_timer_->setSingleShot(true);
  connect(delivery_timer_, &QTimer::timeout, this, &EngineBridge::deliver);

  watch_timer_ = new QTimer(this);
  watch_timer_->setInterval(kWatchMs);
  connect(watch_timer_, &QTimer::timeout, this, &EngineBridge::watch);
  watch_timer_->start();
}

EngineBridge::~EngineBridge() {
  session_.runner().set_report_observer({});
  session_.supplier_watch().unsubscribe(supplier_watch_subscription_);
  session_.package_checker().unsubscribe(check_subscription_);
  session_.run_controls().unsubscribe(controls_subscription_);
  session_.state().unsubscribe(log_subscription_);
  session_.state().unsubscribe(list_subscription_);
  std::lock_guard lock(inbox_->mutex);
  inbox_->bridge = nullptr;
}

std::vector<ItemRow> EngineBridge::take_list_snapshot() {
  return std::move(snapshot_);
}

void EngineBridge::deliver_soon() {
  const qint64 since = since_delivery_.isValid() ? since_delivery_.elapsed() : kDeliveryMs;
  if (since >= kDeliveryMs) {
    deliver();
    return;
  }
  if (!delivery_timer_->isActive())
    delivery_timer_->start(static_cast<int>(kDeliveryMs - since));
}

void EngineBridge::deliver() {
  since_delivery_.start();
  delivery_timer_->stop();
  std::vector<ItemListChange> list;
  std::string log;
  std::vector<RunControlState> controls;
  std::vector<std::pair<RunReport, ReportPlaces>> reports;
  std::vector<SupplierWatchStatus> watch;
  std::vector<std::pair<std::string, CheckOutcome>> checks;
  {
    std::lock_guard lock(inbox_->mutex);
    inbox_->delivery_asked = false;
    inbox_->urgent_delivery_asked = false;
    list.swap(inbox_->list);
    log.swap(inbox_->log);
    controls.swap(inbox_->controls);
    reports.swap(inbox_->reports);
    watch.swap(inbox_->watch);
    checks.swap(inbox_->checks);
  }

  // Appends one after another become one update; a clearing makes the
  // updates before it moot.
  std::vector<ListUpdate> updates;
  for (ItemListChange& change : list) {
    switch (change.kind) {
    case ItemListChange::Kind::Appended:
      if (updates.empty() || updates.back().kind != ListUpdate::Kind::Appended)
        updates.push_back({ListUpdate::Kind::Appended});
      updates.back().appended.push_back(std::move(change.item));
      break;
    case ItemListChange::Kind::Deleted:
      updates.push_back({ListUpdate::Kind::Removed, {}, {change.row}});
      break;
    case ItemListChange::Kind::DeletedRows:
      updates.push_back({ListUpdate::Kind::Removed, {}, std::move(change.rows)});
      break;
    case ItemListChange::Kind::Cleared:
      updates.clear();
      updates.push_back({ListUpdate::Kind::Cleared});
      break;
    }
  }
  for (const ListUpdate& update : updates)
    emit listUpdated(update);
  if (!log.empty())
    emit logAppended(log);
  for (const RunControlState& state : controls) {
    controls_ = state;
    emit runControlsChanged(state);
  }
  for (const auto& [report, places] : reports)
    emit runReported(report, places);
  for (const auto& [package, outcome] : checks)
    emit packageChecked(package, outcome);
  for (const SupplierWatchStatus& status : watch)
    emit supplierWatchChanged(status);
}

void EngineBridge::watch() {
  const CrawlProgress progress = session_.crawls().progress();
  const bool running = progress.crawls > 0;
  if (running || crawls_running_) {
    crawls_running_ = running;
    emit crawlProgressChanged(progress);
  }
  emit runProgressDue();
}

} // namespace kestrani::ui
