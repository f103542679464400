#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class ExitConfirmWindow;
}

namespace kestrani::ui {

// "退出程序？": asks before the program ends. "确 定" accepts (the caller ends
// the program), "取 消" closes the window and nothing else happens. Its form:
// exit_confirm_window.ui.
class ExitConfirmWindow : public QDialog {
  Q_OBJECT
public:
  explicit ExitConfirmWindow(QWidget* parent = nullptr);
  ~ExitConfirmWindow() override;

private:
  std::unique_ptr<Ui::ExitConfirmWindow> form_;
};

} // namespace kestrani::ui
