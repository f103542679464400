#include "shell/ui/report_window.h"

#include "shell/ui/qt_text.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

namespace kestrani::ui {

ReportWindow::ReportWindow(const RunReport& report, QWidget* parent) : QWidget(parent, Qt::Window) {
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
                {"透明标签3", {40, 80, 168, 24}, report_failed_text(report)}};
  for (const auto& label : labels) {
    auto* widget = new QLabel(qs(label.text), this);
    widget->setObjectName(label.name);
    widget->setGeometry(label.place);
  }
  auto* check = new QPushButton("检查数据包", this);
  check->setObjectName("检查按钮");
  check->setGeometry(112, 110, 92, 30);
  connect(check, &QPushButton::clicked, this, &ReportWindow::checkRequested);
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const ReportPosition at =
        report_position(screen->geometry().width(), screen->geometry().height());
    move(at.left, at.top);
  }
}

} // namespace kestrani::ui
