#pragma once

#include "generation/completion_report.h"

#include <QWidget>

#include <functional>

namespace kestrani::ui {

// "复制完成！": what a finished run tried, wrote and missed, where the package
// file and the pictures are, and the way to them: "打开文件夹" and, when items
// failed and their list was written, "重试失败的宝贝", and "检查数据包" for the listing assistant's
// rules. Not modal; it stays until the user closes it.
class ReportWindow : public QWidget {
  Q_OBJECT
public:
  struct Actions {
    std::function<void()> open_folder;  // "打开文件夹"
    std::function<void()> retry_failed; // "重试失败的宝贝"
  };
  ReportWindow(const RunReport& report, const ReportPlaces& places, Actions actions,
               QWidget* parent = nullptr);

signals:
  // "检查数据包" was pressed.
  void checkRequested();

private:
  Actions actions_;
};

} // namespace kestrani::ui
