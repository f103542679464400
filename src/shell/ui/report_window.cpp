#include "shell/ui/report_window.h"

#include "shell/ui/qt_text.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace kestrani::ui {
namespace {

// A path in a read-only box: long paths scroll, and can be selected and copied.
QLineEdit* add_path_box(QWidget* parent, const char* name, QRect place, const std::string& path) {
  auto* box = new QLineEdit(qs(path), parent);
  box->setObjectName(name);
  box->setReadOnly(true);
  box->setGeometry(place);
  box->setCursorPosition(0);
  box->setToolTip(qs(path));
  return box;
}

} // namespace

ReportWindow::ReportWindow(const RunReport& report, const ReportPlaces& places, Actions actions,
                           QWidget* parent)
    : QWidget(parent, Qt::Window), actions_(std::move(actions)) {
  setObjectName("复制完成窗口");
  setWindowTitle("复制完成！");
  setAttribute(Qt::WA_DeleteOnClose);
  setFixedSize(kReportWidth, kReportHeight);
  const struct {
    const char* name;
    QRect place;
    std::string text;
  } labels[] = {{"透明标签1", {8, 8, 160, 24}, "复制已经完成："},
                {"透明标签4", {40, 32, 168, 24}, report_total_text(report)},
                {"透明标签2", {40, 56, 168, 24}, report_succeeded_text(report)},
                {"透明标签3", {40, 80, 168, 24}, report_failed_text(report)},
                {"数据包标签", {8, 108, 364, 20}, report_package_caption(places)},
                {"图片文件夹标签", {8, 144, 364, 20}, "图片文件夹："}};
  for (const auto& label : labels) {
    auto* widget = new QLabel(qs(label.text), this);
    widget->setObjectName(label.name);
    widget->setGeometry(label.place);
  }
  add_path_box(this, "数据包路径", {8, 126, 364, 20}, report_package_shown_path(places));
  add_path_box(this, "图片文件夹路径", {8, 162, 364, 20}, places.picture_folder);

  auto* open_folder = new QPushButton("打开文件夹", this);
  open_folder->setObjectName("打开文件夹");
  open_folder->setGeometry(8, 186, 110, 22);
  connect(open_folder, &QPushButton::clicked, this, [this] {
    if (actions_.open_folder)
      actions_.open_folder();
  });
  auto* check = new QPushButton("检查数据包", this);
  check->setObjectName("检查按钮");
  check->setGeometry(264, 186, 108, 22);
  connect(check, &QPushButton::clicked, this, &ReportWindow::checkRequested);
  if (report.failed > 0 && !places.failed_list_path.empty()) {
    auto* retry = new QPushButton("重试失败的宝贝", this);
    retry->setObjectName("重试失败的宝贝");
    retry->setGeometry(126, 186, 130, 22);
    retry->setToolTip(qs(places.failed_list_path));
    connect(retry, &QPushButton::clicked, this, [this] {
      if (actions_.retry_failed)
        actions_.retry_failed();
    });
  }
}

} // namespace kestrani::ui
