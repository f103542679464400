#pragma once

#include "shell/startup.h"
#include "shell/ui/desktop_app.h"
#include "support/fakes.h"
#include "support/temp_dir.h"

#include <QEvent>
#include <QString>
#include <QTest>
#include <QWidget>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

namespace kestrani::test {

// A configuration document with `count` credentials, as the configuration
// server sends it (stored form).
std::string config_document(int count);

// A fetch that answers every request with a fixed document.
ConfigFetch fixed_config(std::string document);

// Thrown by child() once the failure is recorded, so that the test function
// goes no further than the missing widget.
struct MissingWidget : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The widget with this object name under root. When there is none the test
// fails: the failure, naming the widget, is recorded and MissingWidget ends
// the test function (QtTest before 6.8 ends the whole program on it, after
// logging the failure). Never returns null.
template <typename Widget = QWidget> Widget* child(QObject* root, const QString& name) {
  if (root)
    if (auto* found = root->findChild<Widget*>(name))
      return found;
  const QByteArray message =
      "no " + QByteArray(Widget::staticMetaObject.className()) + " named " + name.toUtf8();
  QTest::qFail(message.constData(), __FILE__, __LINE__);
  throw MissingWidget(message.toStdString());
}

// Once a modal window with a button named `button` is open, clicks that
// button. Call before the action that opens the window; it waits up to 10 s
// (a later call replaces a wait still going on).
void click_in_next_modal(const QString& button);
// Whether a modal window opened since the last call of click_in_next_modal
// was answered.
bool modal_was_answered();

// A left click on navigation item 1..7 of the main window's bar.
void click_navigation_item(QWidget* window, int item);

// Counts the events of one type that reach a widget, from construction on.
class EventCounter : public QObject {
public:
  EventCounter(QObject* watched, QEvent::Type type) : type_(type) {
    watched->installEventFilter(this);
  }
  int count() const { return count_; }
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == type_)
      ++count_;
    return false;
  }

private:
  QEvent::Type type_;
  int count_ = 0;
};

// A desktop program whose start has finished (the main window shown), or
// not within 20 s (started false).
struct StartedApp {
  std::unique_ptr<ui::DesktopApp> app;
  ui::MainWindow* window = nullptr;
  bool started = false;
};

// Where the started program takes its credentials from: a fixed document with
// one credential (no server needed), or the simulator its endpoints point at.
enum class Config { Fixed, FromEndpoints };

// The one way the window's suites start the program: with the options given
// (recording services and the like), the splash closing at once, and
// before_start run on the program before its start (to watch its signals).
StartedApp start_app(ui::DesktopOptions options, Config config = Config::Fixed,
                     const std::function<void(ui::DesktopApp&)>& before_start = {});

// What the session logged so far, from its log file; "<no log file>" when
// there is none, so that no check of an empty log passes without one.
std::string logged_by(const Session& session);

// The window's suites' fixture: the program started in a fresh home folder
// with recording services and no tray. With options_text, the home folder's
// settings file holds that text (written as the program writes it) before
// the start.
struct WindowFixture {
  TempDir home;
  RecordingMessageSink messages;
  FixedListFileDialog dialog{std::nullopt};
  RecordingDesktopServices desktop;
  StartedApp started;

  explicit WindowFixture(const std::string& options_text = {});
  ui::MainWindow* window() const { return started.window; }
  Session& session() const { return started.app->session(); }
  AppState& state() const { return session().state(); }
  // The settings file as it stands ("<none>" when there is none).
  std::string options_file() const;
  template <typename Widget = QWidget> Widget* get(const char* name) const {
    return child<Widget>(started.window, name);
  }
};

} // namespace kestrani::test
