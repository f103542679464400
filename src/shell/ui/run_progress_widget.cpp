/*
 * Polls the runner from a timer and draws its latest run as a text and a bar. A run not seen
 * before makes the widget visible and clears end_shown_; a run that has ended is drawn one last
 * time and then left alone. The runner is held by reference and must outlive the widget.
 */
#include "shell/ui/run_progress_widget.h"

#include "shell/run_status.h"
#include "shell/ui/qt_text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>

#include <algorithm>

namespace kestrani::ui {

QString run_progress_text(int done, int total, double elapsed_seconds) {
  return qs(run_status_text({RunStatus::Phase::Running, done, total, elapsed_seconds}));
}

RunProgressWidget::RunProgressWidget(GenerationRunner& runner, QWidget* parent)
    : QWidget(parent), runner_(runner) {
  setObjectName("生成进度");
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(4, 0, 4, 0);
  label_ = new QLabel(this);
  bar_ = new QProgressBar(this);
  bar_->setFixedSize(160, 12);
  bar_->setTextVisible(false);
  layout->addWidget(label_);
  layout->addWidget(bar_);
  hide();
  timer_ = new QTimer(this);
  timer_->setInterval(250);
  connect(timer_, &QTimer::timeout, this, &RunProgressWidget::refresh);
  timer_->start();
}

void RunProgressWidget::refresh() {
  const std::shared_ptr<const GenerationRun> run = runner_.last_run();
  if (!run)
    return;
  // shown_run_ shares ownership, so a new run can never get the address of the shown one and be
  // taken for it.
  if (run != shown_run_) {
    shown_run_ = run;
    end_shown_ = false;
    show();
  }
  if (end_shown_)
    return;
  // A stopped run's figures settle once its last worker has left.
  end_shown_ = !runner_.running() && (!run->stopped() || run->workers_left() == 0);
  // The figures are read after the end has been determined, so the pass that sets end_shown_ still
  // draws the final counts.
  RunStatus status;
  status.total = run->total();
  status.done = run->items_done();
  status.working_seconds = std::chrono::duration<double>(run->working_time()).count();
  // The order decides when several hold: stopped wins over paused, and paused over finished.
  status.phase = run->stopped()  ? RunStatus::Phase::Stopped
                 : run->paused() ? RunStatus::Phase::Paused
                 : end_shown_    ? RunStatus::Phase::Finished
                                 : RunStatus::Phase::Running;
  // A range of 0 to 0 would turn the bar into a busy indicator. An empty run gets 0 to 1 with
  // value 1, a full bar; 12 of 40 gives range 40 and value 12.
  bar_->setRange(0, std::max(status.total, 1));
  bar_->setValue(status.total > 0 ? status.done : 1);
  // A run that paused itself says why and when it goes on, before its figures.
  const std::string notice = runner_.pause_notice();
  // The notice already tells of the pause, so the figures after it use the running wording.
  if (!notice.empty() && status.phase == RunStatus::Phase::Paused)
    status.phase = RunStatus::Phase::Running;
  label_->setText(
      qs(notice.empty() ? run_status_text(status) : notice + "  " + run_status_text(status)));
}

QString RunProgressWidget::text() const {
  return label_->text();
}

} // namespace kestrani::ui
