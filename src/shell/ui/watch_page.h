#pragma once

#include "core/message_sink.h"
#include "shell/supplier_watch.h"

#include <QWidget>

#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTableWidget;
class QTimer;

namespace Ui {
class WatchPage;
}

namespace kestrani::ui {

class EngineBridge;

// The page 货源监控: the last watch's changes in a table (filtered by kind,
// price changes first by their size), "开始检查" with its progress and "停止",
// "生成变化的宝贝" (the changed offers into the item list, asked as an import
// asks), and an optional check every N hours. The watch is the session's and
// runs on its own threads; the page starts and stops it, and shows what the
// engine bridge delivers of it.
class WatchPage : public QWidget {
  Q_OBJECT
public:
  WatchPage(SupplierWatch& watch, EngineBridge& bridge, AppState& state, MessageSink& messages,
            QWidget* parent = nullptr);
  ~WatchPage() override;

  // The outcomes of the last watch that ended (none before the first).
  const std::vector<WatchOutcome>& last_outcomes() const { return outcomes_; }

  // "开始检查"; false while a check goes on. When nothing was ever generated,
  // the page says so (with a message when started by hand) once the
  // workspace has been read.
  bool start_check();
  // What the timer of "每隔 N 小时自动检查一次" does: a check that, finding
  // changes, says so with changesFound. Nothing while a check goes on.
  void timed_check();

signals:
  // A watch started by the timer found offers changed or gone: the summary.
  void changesFound(const QString& summary);
  // A watch ended (also when stopped).
  void checkEnded();

private:
  void show_status(const SupplierWatchStatus& status);
  void finish(const SupplierWatchStatus& status);
  void set_checking(bool checking);
  void show_table();
  void put_changed_into_list();
  void set_periodic(bool on);

  SupplierWatch& watch_;
  AppState& state_;
  MessageSink& messages_;
  std::vector<WatchOutcome> outcomes_;
  bool checking_ = false; // from start_check() until the end is delivered
  bool started_by_timer_ = false;

  std::unique_ptr<Ui::WatchPage> form_; // the page's Designer form (watch_page.ui)

  QPushButton* start_ = nullptr;
  QPushButton* stop_ = nullptr;
  QProgressBar* progress_ = nullptr;
  QLabel* summary_ = nullptr;
  QComboBox* kind_ = nullptr;
  QPushButton* generate_ = nullptr;
  QCheckBox* periodic_ = nullptr;
  QSpinBox* hours_ = nullptr;
  QTableWidget* table_ = nullptr;
  QTimer* periodic_timer_ = nullptr;
};

} // namespace kestrani::ui
