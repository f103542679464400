/*
 * Starts and stops a supplier check and turns the statuses delivered by the engine bridge into
 * button states, progress, a summary and a filtered table. A check begins from the button or from
 * the periodic timer, and started_by_timer_ remembers which, since that decides how the result is
 * announced. outcomes_ is replaced when a check ends; the table and the rows put into the item
 * list are both built from it.
 */
#include "shell/ui/watch_page.h"

#include "collection/list_file.h"
#include "shell/ui/engine_bridge.h"
#include "shell/ui/placed_widget.h"
#include "shell/ui/qt_text.h"
#include "ui_watch_page.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimer>

#include <chrono>

namespace kestrani::ui {
namespace {

constexpr const char* kCaption = "货源监控";
constexpr const char* kNothingGenerated = "还没有生成过宝贝：生成数据包之后才能检查货源。";

} // namespace

WatchPage::WatchPage(SupplierWatch& watch, EngineBridge& bridge, AppState& state,
                     MessageSink& messages, QWidget* parent)
    : QWidget(parent), watch_(watch), state_(state), messages_(messages),
      form_(std::make_unique<Ui::WatchPage>()) {
  form_->setupUi(this);
  start_ = part<QPushButton>(this, "开始检查");
  stop_ = part<QPushButton>(this, "停止检查");
  progress_ = part<QProgressBar>(this, "检查进度");
  summary_ = part<QLabel>(this, "检查摘要");
  kind_ = part<QComboBox>(this, "变化类型");
  generate_ = part<QPushButton>(this, "生成变化的宝贝");
  periodic_ = part<QCheckBox>(this, "定时检查");
  hours_ = part<QSpinBox>(this, "检查间隔");
  table_ = part<QTableWidget>(this, "变化列表");
  table_->setColumnWidth(1, 160); // the title; the others keep the form's 100

  periodic_timer_ = new QTimer(this);
  periodic_timer_->setObjectName("定时检查计时器");
  connect(periodic_timer_, &QTimer::timeout, this, &WatchPage::timed_check);
  connect(&bridge, &EngineBridge::supplierWatchChanged, this, &WatchPage::show_status);
  connect(start_, &QPushButton::clicked, this, [this] {
    started_by_timer_ = false;
    start_check();
  });
  connect(stop_, &QPushButton::clicked, this, [this] { watch_.stop(); });
  connect(kind_, &QComboBox::currentIndexChanged, this, [this] { show_table(); });
  connect(generate_, &QPushButton::clicked, this, &WatchPage::put_changed_into_list);
  connect(periodic_, &QCheckBox::toggled, this, &WatchPage::set_periodic);
  // A new interval restarts a running timer, so the wait begins again from zero.
  connect(hours_, &QSpinBox::valueChanged, this, [this] { set_periodic(periodic_->isChecked()); });
}

void WatchPage::timed_check() {
  // Leaves before the flag is touched; otherwise a check started by hand would end as if the timer
  // had started it.
  if (checking_)
    return;
  started_by_timer_ = true;
  if (!start_check())
    started_by_timer_ = false;
}

void WatchPage::set_periodic(bool on) {
  periodic_timer_->stop();
  if (on)
    periodic_timer_->start(std::chrono::hours(hours_->value()));
}

bool WatchPage::start_check() {
  if (!watch_.start())
    return false;
  set_checking(true);
  // Qt shows a range of 0 to 0 as a busy bar, so an empty bar needs a maximum of at least 1 until
  // the total is known.
  progress_->setRange(0, 1);
  progress_->setValue(0);
  return true;
}

void WatchPage::set_checking(bool checking) {
  checking_ = checking;
  start_->setEnabled(!checking);
  stop_->setEnabled(checking);
  // Reads outcomes_, so finish() must store the new outcomes before it calls this.
  generate_->setEnabled(!checking && count_outcomes(outcomes_).changed > 0);
}

// The idle and reading phases change nothing, so the buttons stay as start_check() set them until
// a later phase arrives.
void WatchPage::show_status(const SupplierWatchStatus& status) {
  using Phase = SupplierWatchStatus::Phase;
  switch (status.phase) {
  case Phase::idle:
  case Phase::reading:
    return;
  case Phase::nothing_generated:
    set_checking(false);
    summary_->setText(kNothingGenerated);
    if (!started_by_timer_)
      messages_.show_message(kNothingGenerated, kCaption);
    started_by_timer_ = false;
    return;
  case Phase::checking:
    // Also covers a running check that did not begin through start_check(): the buttons follow the
    // delivered status.
    if (!checking_)
      set_checking(true);
    progress_->setRange(0, std::max(1, status.total));
    progress_->setValue(status.done);
    summary_->setText(status.pause_notice.empty() ? QString("正在检查 %1 个宝贝…").arg(status.total)
                                                  : qs(status.pause_notice));
    return;
  case Phase::ended:
    finish(status);
    return;
  }
}

// A status without outcomes counts as an empty result and clears the table. A check stopped after
// 3 of 10 offers puts "检查已停止（3/10）。" before the summary of what was found until then.
void WatchPage::finish(const SupplierWatchStatus& status) {
  outcomes_ = status.outcomes ? *status.outcomes : std::vector<WatchOutcome>{};
  const WatchCounts counts = count_outcomes(outcomes_);
  QString text = qs(watch_summary(counts)).trimmed();
  if (status.stopped)
    text = QString("检查已停止（%1/%2）。").arg(status.done).arg(status.total) + text;
  summary_->setText(text);
  progress_->setValue(status.done);
  set_checking(false);
  show_table();
  if (started_by_timer_ && !status.stopped && watch_found_changes(counts))
    emit changesFound(text);
  // Cleared after the test above has read it and before checkEnded, so that a slot starting
  // another check from that signal keeps its own flag.
  started_by_timer_ = false;
  emit checkEnded();
}

// Defined here, where Ui::WatchPage is complete, because the header only declares the type that
// form_ deletes.
WatchPage::~WatchPage() = default;

void WatchPage::show_table() {
  // The filter's entries (in the form): all, then one per kind in WatchKind order.
  const int index = kind_->currentIndex();
  // Index 0, or -1 when nothing is selected, means no filter; index 1 becomes the WatchKind with
  // value 0. A new kind needs its form entry at the matching place.
  const std::optional<WatchKind> kind =
      index <= 0 ? std::nullopt : std::optional<WatchKind>(static_cast<WatchKind>(index - 1));
  const std::vector<WatchTableRow> rows = watch_table_rows(outcomes_, kind);
  table_->setRowCount(static_cast<int>(rows.size()));
  for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
    const WatchTableRow& row = rows[static_cast<size_t>(r)];
    const std::string cells[] = {row.offer_id,  row.title,     row.what,
                                 row.old_value, row.new_value, row.package};
    for (int c = 0; c < 6; ++c) {
      auto* item = new QTableWidgetItem(qs(cells[c]));
      item->setToolTip(qs(cells[c]));
      // The table takes ownership of the item and deletes the one it replaces; setRowCount() above
      // has already dropped surplus rows.
      table_->setItem(r, c, item);
    }
  }
}

void WatchPage::put_changed_into_list() {
  std::vector<ItemRow> rows = changed_offer_rows(outcomes_);
  if (rows.empty()) {
    messages_.show_message("上次检查没有发现变化的宝贝。", kCaption);
    return;
  }
  import_rows(state_, std::move(rows), messages_);
}

} // namespace kestrani::ui
