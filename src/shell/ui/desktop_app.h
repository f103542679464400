#pragma once

#include "core/codepage.h"
#include "shell/session.h"
#include "shell/startup.h"
#include "shell/ui/gui_services.h"

#include <QObject>
#include <QSystemTrayIcon>

#include <functional>
#include <memory>
#include <optional>
#include <string>

class QMenu;
class QThread;

namespace kestrani::ui {

class DesktopIntegration;
class MemoryHousekeeping;
class MainWindow;
class SplashWindow;

// How the desktop program is put together; tests replace the services.
struct DesktopOptions {
  std::string home_folder{};
  Endpoints endpoints{};
  ConfigFetch fetch_config{};             // the startup request engine when empty
  CodepageOpener can_open_codepage{};     // iconv when empty
  MessageSink* messages = nullptr;        // message boxes when null
  ListFileDialog* file_dialogs = nullptr; // the desktop's file dialogs when null
  DesktopServices* desktop = nullptr;     // clipboard and default programs when null
  std::optional<bool> tray_available{};   // asks the desktop when empty
  int splash_close_delay_ms = 300;
};

// The desktop program's start: the splash window, the code-page check, the
// configuration's load and the main window. The tray and the way out are its
// desktop integration's, the memory timer its housekeeping's; what a run
// leaves (its report, a check's table) opens from the main window.
class DesktopApp : public QObject {
  Q_OBJECT
public:
  explicit DesktopApp(DesktopOptions options, QObject* parent = nullptr);
  ~DesktopApp() override;

  // Opens the splash window and runs the start; returns at once. Ends with
  // started() (the main window is shown), quitRequested(0) (no credential) or
  // quitRequested(5) (a Chinese code page cannot be converted).
  void start();

  Session& session() { return *session_; }
  MainWindow* window() const { return window_.get(); }
  SplashWindow* splash() const { return splash_.get(); }
  DesktopIntegration& desktop() { return *integration_; }
  QSystemTrayIcon* tray() const;
  QMenu* tray_menu() const;
  // The memory timer, started with the main window.
  MemoryHousekeeping& housekeeping() { return *housekeeping_; }

  // Shows the main window in its normal state, in front ("显示主窗口", the tray,
  // a second start of the program).
  void show_window();
  // "退出系统" or "退出程序": asks, and ends the program on "确 定".
  void open_exit_window();
  // A later start of the program asked for the window: the main window once
  // the start has finished, the splash window before.
  void bring_to_front();
  // Ends the program as "确 定" does, without asking (a quit signal): runs and
  // crawls stop without writing anything, then quitRequested(0).
  void quit();

signals:
  void started();
  // The program must end with this code (connected to the application's exit).
  void quitRequested(int code);

private:
  bool codepages_ready();
  void after_config_loaded();
  void finish_start();
  // Asks whether the latest run cut short should go on, and continues it or lets it go.
  void offer_unfinished_run();
  void end_program();

  DesktopOptions options_;
  MessageBoxSink message_boxes_;
  FileDialogs file_dialogs_;
  DesktopLauncher desktop_launcher_;
  MessageSink& messages_;
  std::unique_ptr<Session> session_;
  std::unique_ptr<MainWindow> window_;
  std::unique_ptr<SplashWindow> splash_;
  std::unique_ptr<MemoryHousekeeping> housekeeping_; // goes before the session
  DesktopIntegration* integration_ = nullptr;
  QThread* config_thread_ = nullptr;
  bool started_ = false;
  bool ending_ = false;
};

} // namespace kestrani::ui
