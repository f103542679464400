#pragma once

#include "generation/generation_runner.h"

#include <QWidget>

#include <chrono>
#include <memory>

class QLabel;
class QProgressBar;
class QTimer;

namespace kestrani::ui {

// The run's progress at a glance, for the status bar: items done of the total,
// the rate and the time left at that rate, "已暂停" while paused (the figures
// held) and "已停止" once stopped. It looks at the runner four times
// a second; a finished or stopped run stays shown until the next one starts.
class RunProgressWidget : public QWidget {
  Q_OBJECT
public:
  explicit RunProgressWidget(GenerationRunner& runner, QWidget* parent = nullptr);

  // Looks at the runner now (the timer does it otherwise).
  void refresh();
  QString text() const;

private:
  GenerationRunner& runner_;
  std::shared_ptr<const GenerationRun> shown_run_;
  bool end_shown_ = false; // the shown run has ended and its last figures stand
  QProgressBar* bar_;
  QLabel* label_;
  QTimer* timer_;
};

// "已完成 12/40 个宝贝  2.4 个/秒  剩余 0:12" for a running run (run_status_text).
QString run_progress_text(int done, int total, double elapsed_seconds);

} // namespace kestrani::ui
