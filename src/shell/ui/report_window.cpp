/*
 * Shows the outcome of a run in a window whose texts are all set once, in the constructor, from
 * the report and the places. Afterwards only the buttons do anything: two call the callbacks in
 * actions_, and the check button is passed on as checkRequested for the owner to handle.
 */
#include "shell/ui/report_window.h"

#include "shell/ui/placed_widget.h"
#include "shell/ui/qt_text.h"
#include "ui_report_window.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace kestrani::ui {
namespace {

// A path in a read-only box: long paths scroll, and can be selected and copied.
void show_path(QLineEdit* box, const std::string& path) {
  box->setText(qs(path));
  // setText leaves the cursor at the end, which would show the tail of a long path; position 0
  // shows its start.
  box->setCursorPosition(0);
  box->setToolTip(qs(path));
}

} // namespace

ReportWindow::ReportWindow(const RunReport& report, const ReportPlaces& places, Actions actions,
                           QWidget* parent)
    : QWidget(parent, Qt::Window), actions_(std::move(actions)),
      form_(std::make_unique<Ui::ReportWindow>()) {
  form_->setupUi(this);
  // Closing deletes the object, so it must be created with new, and a pointer kept elsewhere is
  // dead after the close.
  setAttribute(Qt::WA_DeleteOnClose);
  setFixedSize(kReportWidth, kReportHeight);
  part<QLabel>(this, "透明标签4")->setText(qs(report_total_text(report)));
  part<QLabel>(this, "透明标签2")->setText(qs(report_succeeded_text(report)));
  part<QLabel>(this, "透明标签3")->setText(qs(report_failed_text(report)));
  part<QLabel>(this, "数据包标签")->setText(qs(report_package_caption(places)));
  show_path(part<QLineEdit>(this, "数据包路径"), report_package_shown_path(places));
  show_path(part<QLineEdit>(this, "图片文件夹路径"), places.picture_folder);

  connect(part<QPushButton>(this, "打开文件夹"), &QPushButton::clicked, this, [this] {
    // Calling an empty std::function throws, so a callback that was not given makes the button do
    // nothing.
    if (actions_.open_folder)
      actions_.open_folder();
  });
  connect(part<QPushButton>(this, "检查按钮"), &QPushButton::clicked, this,
          &ReportWindow::checkRequested);
  auto* retry = part<QPushButton>(this, "重试失败的宝贝");
  // Both conditions are needed: with 3 failed items but no list path the button goes, as it does
  // with 0 failed.
  if (report.failed > 0 && !places.failed_list_path.empty()) {
    retry->setToolTip(qs(places.failed_list_path));
    connect(retry, &QPushButton::clicked, this, [this] {
      if (actions_.retry_failed)
        actions_.retry_failed();
    });
  } else {
    delete retry; // nothing to retry: the window has no such button
  }
}

ReportWindow::~ReportWindow() = default;

} // namespace kestrani::ui
