#pragma once

#include <QDialog>

namespace kestrani::ui {

// "退出程序？": asks before the program ends. "确 定" accepts (the caller ends
// the program), "取 消" closes the window and nothing else happens.
class ExitConfirmWindow : public QDialog {
  Q_OBJECT
public:
  explicit ExitConfirmWindow(QWidget* parent = nullptr);
};

} // namespace kestrani::ui
