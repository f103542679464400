/*
 * Asks whether the program should end: the constructor fills the generated form with texts from
 * window_text and ties one button to accept and the other to reject, so the caller reads the
 * answer from the dialog's result.
 */
#include "shell/ui/exit_confirm_window.h"

#include "shell/ui/placed_widget.h"
#include "shell/ui/qt_text.h"
#include "shell/window_text.h"
#include "ui_exit_confirm_window.h"

#include <QLabel>
#include <QPushButton>
#include <QToolButton>

namespace kestrani::ui {

ExitConfirmWindow::ExitConfirmWindow(QWidget* parent)
    : QDialog(parent), form_(std::make_unique<Ui::ExitConfirmWindow>()) {
  namespace text = window_text;
  form_->setupUi(this);
  setWindowTitle(qs(text::kExitCaption));
  part<QToolButton>(this, "图形按钮1")->setIcon(QIcon(":/images/exit_question.png"));
  part<QLabel>(this, "标签1")->setText(qs(text::kExitQuestion));
  auto* confirm = part<QPushButton>(this, "按钮1");
  confirm->setText(qs(text::kExitConfirm));
  connect(confirm, &QPushButton::clicked, this, &QDialog::accept);
  auto* cancel = part<QPushButton>(this, "按钮2");
  cancel->setText(qs(text::kExitCancel));
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Defined here, where the generated form class is complete; the header only declares it, and
// unique_ptr could not delete it there.
ExitConfirmWindow::~ExitConfirmWindow() = default;

} // namespace kestrani::ui
