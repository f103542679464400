#include "shell/ui/desktop_app.h"

#include "core/worker_priority.h"
#include "shell/housekeeping.h"
#include "shell/network_settings.h"
#include "shell/settings_page.h"
#include "shell/ui/desktop_integration.h"
#include "shell/ui/main_window.h"
#include "shell/ui/memory_housekeeping.h"
#include "shell/ui/qt_text.h"
#include "shell/ui/splash_window.h"
#include "shell/ui/watch_page.h"
#include "shell/window_text.h"
#include "web/download.h"

#include <QApplication>
#include <QThread>
#include <QTimer>

namespace kestrani::ui {
namespace {

namespace text = window_text;

// How far the window's workers step back for its UI thread (see
// set_worker_niceness): far enough that the UI thread, whose turns are short,
// always gets the processor within a frame of asking, while the workers,
// which mostly wait for the network, lose nothing of a run's speed.
constexpr int kWorkerNiceness = 10;

// The window's workers (the runs' five, the crawls, the watch, the list
// keeper) share two allocator arenas instead of one each: every arena keeps
// freed pages of its own, about 3 MB of the window's peak over a run of 1000
// items. The command line, whose runs are measured for speed, keeps the
// allocator's default.
constexpr int kWindowArenas = 2;
// Half the command line's picture reads: every picture in flight holds a
// buffer of this size, a megabyte less at the window's peak over a run, for a
// few more reads of each picture.
constexpr long kWindowPictureReadBytes = kPictureReadBytes / 2;

} // namespace

DesktopApp::DesktopApp(DesktopOptions options, QObject* parent)
    : QObject(parent), options_(std::move(options)),
      messages_(options_.messages ? *options_.messages : message_boxes_) {
  // Before the session: its list keeper's thread is the first worker.
  set_worker_niceness(kWorkerNiceness);
  limit_allocator_arenas(kWindowArenas);
  set_picture_read_bytes(kWindowPictureReadBytes);
  session_ = std::make_unique<Session>(options_.home_folder, options_.endpoints, messages_);
  window_ = std::make_unique<MainWindow>(
      *session_,
      WindowServices{messages_, options_.file_dialogs ? *options_.file_dialogs : file_dialogs_,
                     options_.desktop ? *options_.desktop : desktop_launcher_});
  message_boxes_.set_parent(window_.get());
  file_dialogs_.set_parent(window_.get());
  connect(window_.get(), &MainWindow::exitRequested, this, &DesktopApp::open_exit_window);
  // Runs take the listing rules of the settings page's last load or save.
  window_->settings_page().set_rules_observer([this](const ListingRules& rules) {
    session_->runner().set_listing_rules(std::make_shared<const ListingRules>(rules));
  });
  const bool tray = options_.tray_available.value_or(QSystemTrayIcon::isSystemTrayAvailable());
  integration_ = new DesktopIntegration(*window_, tray, this);
  connect(integration_, &DesktopIntegration::exitConfirmed, this, &DesktopApp::end_program);
  window_->set_close_hides(tray);
  housekeeping_ = std::make_unique<MemoryHousekeeping>(*session_);
}

DesktopApp::~DesktopApp() {
  if (config_thread_)
    config_thread_->wait();
  session_->stop_everything();
}

bool DesktopApp::codepages_ready() {
  const std::vector<std::string> missing = options_.can_open_codepage
                                               ? missing_codepages(options_.can_open_codepage)
                                               : missing_codepages();
  if (missing.empty())
    return true;
  // Going on would turn every Chinese character of the files and pages into "?".
  std::string names;
  for (const std::string& name : missing)
    names += (names.empty() ? "" : "，") + name;
  messages_.show_message(std::string(text::kCodepageMissing) + names, text::kNotice);
  emit quitRequested(5);
  return false;
}

void DesktopApp::start() {
  if (!codepages_ready())
    return;
  splash_ = std::make_unique<SplashWindow>();
  splash_->show();
  splash_->set_status(qs(text::kSplashConnecting));
  QCoreApplication::processEvents();
  if (ending_)
    return; // a quit signal came while the splash was painted
  splash_->set_progress(25);
  window_->hide();
  splash_->set_progress(35);
  splash_->set_progress(50);
  splash_->set_status(qs(text::kSplashLoadingModules));
  splash_->set_status(qs(text::kSplashLoadingConfig));
  splash_->set_progress(65);

  // The configuration server may be slow: ask it on a thread of its own so the
  // splash keeps painting and can be moved meanwhile.
  config_thread_ = QThread::create([this] {
    load_remote_config(session_->state(), session_->endpoints(), options_.fetch_config);
  });
  connect(config_thread_, &QThread::finished, this, &DesktopApp::after_config_loaded);
  config_thread_->start();
}

void DesktopApp::after_config_loaded() {
  config_thread_->wait();
  config_thread_->deleteLater();
  config_thread_ = nullptr;
  if (ending_)
    return;
  if (!finish_startup(session_->state(), session_->home_folder(), messages_)) {
    splash_->set_status(qs(startup_text::kConfigLoadFailed));
    emit quitRequested(0);
    return;
  }
  window_->show_start_banner();
  window_->show_save_path();
  window_->set_startup_size();
  splash_->set_progress(85);
  load_download_settings(window_->settings_page(), session_->options_file());
  apply_pacing(load_network_settings(session_->options_file()));
  integration_->install_tray_icon();
  // A check every N hours that found changes says so in the tray.
  connect(window_->watch_page(), &WatchPage::changesFound, integration_,
          [this](const QString& summary) {
            integration_->show_tray_message(qs(text::kWatchTrayTitle), summary);
          });
  window_->hide_page_tabs();
  splash_->set_progress(100);
  QTimer::singleShot(options_.splash_close_delay_ms, this, &DesktopApp::finish_start);
}

QSystemTrayIcon* DesktopApp::tray() const {
  return integration_->tray();
}

QMenu* DesktopApp::tray_menu() const {
  return integration_->tray_menu();
}

void DesktopApp::finish_start() {
  if (ending_)
    return;
  splash_->let_go();
  window_->show();
  housekeeping_->start();
  restrict_to_first_processor();
  started_ = true;
  if (!session_->workspace_notice().empty())
    messages_.show_message(session_->workspace_notice(), text::kNotice);
  offer_unfinished_run();
  emit started();
}

void DesktopApp::offer_unfinished_run() {
  const std::optional<UnfinishedRun> unfinished = session_->unfinished_run();
  if (!unfinished)
    return;
  if (!messages_.ask_yes_no(Session::resume_question(*unfinished), text::kNotice)) {
    session_->decline_resume(*unfinished);
    return;
  }
  session_->resume_run(*unfinished);
  window_->show_save_path();
  window_->settings_page().notify_changed(); // the run's settings are in memory now
}

void DesktopApp::show_window() {
  integration_->show_window();
}

void DesktopApp::open_exit_window() {
  integration_->open_exit_window();
}

void DesktopApp::bring_to_front() {
  if (started_) {
    show_window();
  } else if (splash_ && splash_->isVisible()) {
    splash_->raise();
    splash_->activateWindow();
  }
}

void DesktopApp::quit() {
  end_program();
}

void DesktopApp::end_program() {
  if (ending_)
    return;
  ending_ = true;
  // An unfinished run ends here without writing its package.
  session_->stop_everything();
  integration_->remove_tray_icon();
  if (splash_)
    splash_->close();
  window_->hide();
  emit quitRequested(0);
}

} // namespace kestrani::ui
