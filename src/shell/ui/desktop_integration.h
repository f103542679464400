#pragma once

#include <QObject>
#include <QSystemTrayIcon>

#include <memory>

class QMenu;
class QWidget;

namespace kestrani::ui {

// The program as a citizen of the desktop: the tray icon with its menu
// "系统菜单" ("显示主窗口", "退出程序"), bringing the main window back, and the
// way out through the exit confirmation window. Where no tray exists, closing
// the window minimises it instead of hiding it, so it can always come back.
class DesktopIntegration : public QObject {
  Q_OBJECT
public:
  DesktopIntegration(QWidget& window, bool tray_available, QObject* parent = nullptr);
  ~DesktopIntegration() override;

  bool tray_available() const { return tray_available_; }
  QSystemTrayIcon* tray() const { return tray_; }
  QMenu* tray_menu() const { return tray_menu_.get(); }

  // The menu, and the icon where a tray exists (once the start has succeeded).
  void install_tray_icon();
  // The tray icon was clicked: a single or a double click brings the window back.
  void on_tray_activated(QSystemTrayIcon::ActivationReason reason);
  // Shows the main window in its normal state, in front.
  void show_window();
  // "退出系统" or "退出程序": asks, and says exitConfirmed() on "确 定".
  void open_exit_window();
  // A message from the tray icon, where there is one.
  void show_tray_message(const QString& title, const QString& text);
  // The program ends: the icon goes from the tray.
  void remove_tray_icon();

signals:
  void exitConfirmed();

private:
  QWidget& window_;
  bool tray_available_;
  std::unique_ptr<QMenu> tray_menu_;
  QSystemTrayIcon* tray_ = nullptr;
  bool exit_window_open_ = false;
};

} // namespace kestrani::ui
