/*
 * Starts the desktop program for the window tests and plays the user's part in them. start_app
 * settles the options, starts the program and waits for its started signal; WindowFixture prepares
 * the home folder before calling it. Modal windows are answered by a timer set up beforehand,
 * which shares the answered flag and the poller with modal_was_answered.
 */
#include "ui/gui_test_support.h"

#include "core/codepage.h"
#include "core/file_io.h"
#include "shell/home_folder.h"
#include "shell/navigation_bar.h"
#include "shell/ui/main_window.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <filesystem>

namespace kestrani::test {
namespace {

std::atomic<bool> answered{false};
// QPointer turns null when the timer is deleted, so deleting it again in click_in_next_modal does
// nothing.
QPointer<QTimer> poller; // the one waiting for a modal window, if any

} // namespace

std::string config_document(int count) {
  std::string document = "<?xml version=\"1.0\" encoding=\"utf-8\"?><config>";
  for (int i = 0; i < count; ++i)
    document += "<app appkey=\"567123" + std::to_string(i) + "\" appsecret=\"7890abcdef\" />";
  return document + "</config>";
}

ConfigFetch fixed_config(std::string document) {
  return [document](std::string_view) { return Bytes(document.begin(), document.end()); };
}

void click_in_next_modal(const QString& button) {
  answered = false;
  delete poller; // a newer call replaces a poller still waiting
  auto* poll = new QTimer;
  poller = poll;
  poll->setInterval(10);
  const auto deadline = QDeadlineTimer(10000);
  QObject::connect(poll, &QTimer::timeout, [poll, button, deadline] {
    QWidget* modal = QApplication::activeModalWidget();
    auto* target = modal ? modal->findChild<QAbstractButton*>(button) : nullptr;
    // Keeps polling until the button exists or 10 s have passed; on expiry the timer ends with
    // answered still false.
    if (!target && !deadline.hasExpired())
      return;
    // The timer stops before the click, which may itself run an event loop and would otherwise be
    // repeated. deleteLater is needed because this code runs inside the timer's own signal.
    poll->stop();
    poll->deleteLater();
    if (target) {
      answered = true;
      target->click();
    }
  });
  poll->start();
}

bool modal_was_answered() {
  return answered;
}

void click_navigation_item(QWidget* window, int item) {
  auto* bar = window->findChild<QWidget*>("透明标签3");
  QVERIFY(bar);
  const QPoint at(NavigationBarModel::item_left(item) + NavigationBarModel::kItemWidth / 2, 30);
  QTest::mouseMove(bar, at);
  QTest::mousePress(bar, Qt::LeftButton, Qt::NoModifier, at);
  QTest::mouseRelease(bar, Qt::LeftButton, Qt::NoModifier, at);
}

StartedApp start_app(ui::DesktopOptions options, Config config,
                     const std::function<void(ui::DesktopApp&)>& before_start) {
  // A fetch supplied by the test takes precedence over the fixed document.
  if (config == Config::Fixed && !options.fetch_config)
    options.fetch_config = fixed_config(config_document(1));
  if (config == Config::FromEndpoints)
    options.fetch_config = {}; // the real startup request
  options.splash_close_delay_ms = 0;
  StartedApp started;
  started.app = std::make_unique<ui::DesktopApp>(std::move(options));
  if (before_start)
    before_start(*started.app);
  QSignalSpy spy(started.app.get(), &ui::DesktopApp::started);
  started.app->start();
  // The signal may already have come during start(); wait() would then sit out 20 s for another
  // one, so the count is checked first.
  started.started = spy.count() > 0 || spy.wait(20000);
  started.window = started.app->window();
  return started;
}

WindowFixture::WindowFixture(const std::string& options_text) {
  // The settings must be on disk, in GBK, before the program starts; empty text leaves the folder
  // without a settings file.
  if (!options_text.empty()) {
    std::filesystem::create_directories(home.path() + "/options");
    write_file_atomically(options_file_path(home.path()), utf8_to_gbk(options_text));
  }
  started = start_app({.home_folder = home.path(),
                       .messages = &messages,
                       .file_dialogs = &dialog,
                       .desktop = &desktop,
                       .tray_available = false});
}

std::string logged_by(const Session& session) {
  Bytes bytes;
  return read_file(session.log_file().path(), bytes) ? std::string(bytes) : "<no log file>";
}

std::string WindowFixture::options_file() const {
  Bytes bytes;
  return read_file(options_file_path(home.path()), bytes) ? gbk_to_utf8(bytes) : "<none>";
}

} // namespace kestrani::test
