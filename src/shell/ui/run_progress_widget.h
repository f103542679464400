#pragma once

#include "generation/generation_runner.h"

#include <QWidget>

#include <chrono>
#include <memory>

class QLabel;
class QProgressBar;

namespace kestrani::ui {

class EngineBridge;

// The run's progress at a glance, for the status bar: items done of the total,
// the rate and the time left at that rate, "已暂停" while paused (the figures
// held) and "已停止" once stopped. It looks at the runner at the bridge's
// watch, four times a second; a finished or stopped run stays shown until the next one starts.
class RunProgressWidget : public QWidget {
  Q_OBJECT
public:
  // Looks again whenever the bridge says it is time.
  RunProgressWidget(GenerationRunner& runner, EngineBridge& bridge, QWidget* parent = nullptr);

  // Looks at the runner now (the bridge's watch does it otherwise).
  void refresh();
  QString text() const;

private:
  GenerationRunner& runner_;
  std::shared_ptr<const GenerationRun> shown_run_;
  bool end_shown_ = false; // the shown run has ended and its last figures stand
  QProgressBar* bar_;
  QLabel* label_;
};

// "已完成 12/40 个宝贝  2.4 个/秒  剩余 0:12" for a running run (run_status_text).
QString run_progress_text(int done, int total, double elapsed_seconds);

} // namespace kestrani::ui
