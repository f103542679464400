#pragma once

#include "generation/completion_report.h"

#include <QWidget>

#include <functional>
#include <memory>

namespace Ui {
class ReportWindow;
}

namespace kestrani::ui {

// "复制完成！": what a finished run tried, wrote and missed, where the package
// file and the pictures are, and the way to them: "打开文件夹" and, when items
// failed and their list was written, "重试失败的宝贝", and "检查数据包" for the listing assistant's
// rules. Not modal; it stays until the user closes it. Its form:
// report_window.ui.
class ReportWindow : public QWidget {
  Q_OBJECT
public:
  struct Actions {
    std::function<void()> open_folder;  // "打开文件夹"
    std::function<void()> retry_failed; // "重试失败的宝贝"
  };
  ReportWindow(const RunReport& report, const ReportPlaces& places, Actions actions,
               QWidget* parent = nullptr);
  ~ReportWindow() override;

signals:
  // "检查数据包" was pressed.
  void checkRequested();

private:
  Actions actions_;
  std::unique_ptr<Ui::ReportWindow> form_;
};

} // namespace kestrani::ui
