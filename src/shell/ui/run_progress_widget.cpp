#include "shell/ui/run_progress_widget.h"

#include "core/time_text.h"
#include "shell/ui/qt_text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>

#include <cmath>

namespace kestrani::ui {

QString run_progress_text(int done, int total, double elapsed_seconds) {
  QString text = QString("已完成 %1/%2 个宝贝").arg(done).arg(total);
  if (done > 0 && elapsed_seconds > 0 && std::isfinite(elapsed_seconds)) {
    const double rate = done / elapsed_seconds;
    text += QString("  %1 个/秒").arg(rate, 0, 'f', 1);
    if (done < total)
      text += "  剩余 " + qs(duration_text(std::llround((total - done) / rate)));
  }
  return text;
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
  if (run != shown_run_) {
    shown_run_ = run;
    run_seen_at_ = std::chrono::steady_clock::now();
    end_shown_ = false;
    show();
  }
  if (end_shown_)
    return;
  end_shown_ = !runner_.running();
  const int total = run->total();
  const int done = run->items_done();
  bar_->setRange(0, std::max(total, 1));
  bar_->setValue(total > 0 ? done : 1);
  const double elapsed =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - run_seen_at_).count();
  // A run that paused itself says why and when it goes on, before its figures.
  const std::string notice = runner_.pause_notice();
  label_->setText(notice.empty() ? run_progress_text(done, total, elapsed)
                                 : qs(notice) + "  " + run_progress_text(done, total, elapsed));
}

QString RunProgressWidget::text() const {
  return label_->text();
}

} // namespace kestrani::ui
