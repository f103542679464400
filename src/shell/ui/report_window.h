#pragma once

#include "generation/completion_report.h"

#include <QWidget>

namespace kestrani::ui {

// "复制完成！": what a finished run tried, wrote and missed. Not modal; it stays
// until the user closes it.
class ReportWindow : public QWidget {
  Q_OBJECT
public:
  explicit ReportWindow(const RunReport& report, QWidget* parent = nullptr);

signals:
  // "检查数据包" was pressed.
  void checkRequested();
};

} // namespace kestrani::ui
