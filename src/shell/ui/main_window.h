#pragma once

#include "generation/completion_report.h"
#include "shell/session.h"
#include "shell/settings_page.h"
#include "shell/ui/window_services.h"
#include "shell/window_model.h"

#include <QWidget>

#include <memory>
#include <optional>

class QLabel;
class QStatusBar;
class QTabWidget;
class QTextBrowser;
class QToolButton;

namespace Ui {
class MainWindow;
}

namespace kestrani::ui {

class CollectionPage;
class EngineBridge;
class NavigationBarWidget;
class ReportWindow;
class RunProgressWidget;
class SettingsPageWidget;
class WatchPage;

// The program's working window: the navigation bar, the banner, and the five
// pages of 高级选择夹1 (开始, 采集, 配置, 帮助, 监控). Every control carries its name
// as objectName. It shows the window model and the shared state; it does no
// engine work itself.
class MainWindow : public QWidget {
  Q_OBJECT
public:
  MainWindow(Session& session, WindowServices services, QWidget* parent = nullptr);
  ~MainWindow() override;

  EngineBridge& bridge() { return *bridge_; }
  WindowModel& model() { return model_; }
  SettingsPage& settings_page() { return settings_; }
  SettingsPageWidget* settings_widget() const { return settings_widget_; }
  CollectionPage* collection_page() const { return collection_page_; }
  RunProgressWidget* run_progress() const { return run_progress_; }
  WatchPage* watch_page() const { return watch_page_; }

  // The startup steps that change the window's own layout.
  void set_startup_size();  // the window's designed size, from which it may grow
  void hide_page_tabs();    // the navigation bar switches the pages from now on
  void show_start_banner(); // the start banner and the contact button picture
  void show_save_path();    // 编辑框3 from the shared state
  void refresh_generated(); // the list's 已生成 column from the workspace (after a run)

  // Where no tray exists, closing minimises instead of hiding, so the window
  // can always be brought back.
  void set_close_hides(bool hides) { close_hides_ = hides; }

  // A navigation item was chosen (1..8).
  void navigate(int item);

  // Opens a finished run's report: a window of its own, owned by this one so
  // that it goes with it, offset from the last report and inside the screen's
  // available area. Its "检查数据包" checks the last run's package.
  ReportWindow* open_report(const RunReport& report, const ReportPlaces& places);

signals:
  // Item 8 "退出系统": the exit confirmation window must open.
  void exitRequested();
  // A finished run's report window has opened (it closes itself).
  void reportOpened(QWidget* report);
  // A check's table of problems has opened (it closes itself).
  void checkOpened(QWidget* dialog);

protected:
  void closeEvent(QCloseEvent* event) override;

private:
  void build_banner();
  void build_start_page();
  void build_help_page();
  void show_navigation();
  // A run has finished: its report, and its check when the rules made one.
  void show_run_report(const RunReport& report, const ReportPlaces& places);
  // Checks the last run's package off this thread; the table opens when done.
  void check_last_package();
  void open_check(const std::string& package, const CheckOutcome& outcome);

  Session& session_;
  WindowServices services_;
  EngineBridge* bridge_; // made first, gone last: the widgets' signals come from it
  WindowModel model_;
  SettingsPage settings_;
  bool close_hides_ = true;
  int navigation_subscription_ = 0;

  NavigationBarWidget* navigation_bar_ = nullptr;
  QLabel* banner_ = nullptr;
  QLabel* mode_description_ = nullptr;
  QTabWidget* pages_ = nullptr;
  CollectionPage* collection_page_ = nullptr;
  RunProgressWidget* run_progress_ = nullptr;
  QTextBrowser* help_browser_ = nullptr;
  QToolButton* contact_button_ = nullptr;
  SettingsPageWidget* settings_widget_ = nullptr;
  WatchPage* watch_page_ = nullptr;
  QStatusBar* status_bar_ = nullptr;
  std::optional<ReportPosition> last_report_at_;
  std::unique_ptr<Ui::MainWindow> form_; // the window's Designer form (main_window.ui)
};

} // namespace kestrani::ui
