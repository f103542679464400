#include "shell/ui/exit_confirm_window.h"

#include "shell/ui/qt_text.h"
#include "shell/window_text.h"

#include <QLabel>
#include <QPushButton>
#include <QToolButton>

namespace kestrani::ui {

ExitConfirmWindow::ExitConfirmWindow(QWidget* parent) : QDialog(parent) {
  namespace text = window_text;
  setObjectName("退出确认窗口");
  setWindowTitle(qs(text::kExitCaption));
  setModal(true);
  setFixedSize(273, 163);

  auto* picture = new QToolButton(this);
  picture->setObjectName("图形按钮1");
  picture->setGeometry(16, 27, 40, 40);
  picture->setIcon(QIcon(":/images/exit_question.png"));
  picture->setIconSize(QSize(40, 40));
  picture->setAutoRaise(true);
  picture->setFocusPolicy(Qt::NoFocus);
  picture->setStyleSheet("QToolButton { border: none; background: transparent; }");

  auto* question = new QLabel(qs(text::kExitQuestion), this);
  question->setObjectName("标签1");
  question->setGeometry(68, 20, 168, 40);
  question->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

  auto* confirm = new QPushButton(qs(text::kExitConfirm), this);
  confirm->setObjectName("按钮1");
  confirm->setGeometry(88, 89, 72, 26);
  connect(confirm, &QPushButton::clicked, this, &QDialog::accept);

  auto* cancel = new QPushButton(qs(text::kExitCancel), this);
  cancel->setObjectName("按钮2");
  cancel->setGeometry(168, 90, 72, 26);
  cancel->setDefault(true);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

} // namespace kestrani::ui
