#pragma once

#include "shell/startup.h"

#include <QObject>
#include <QString>

#include <functional>
#include <string>

class QWidget;

namespace kestrani::ui {

class DesktopApp;

// Walks the started program through its windows and saves a picture of each
// into a folder: the splash while it loads, the start, settings and help
// pages, the exit window, and, given a shop address, the collection page while
// the shop is crawled, a run in progress and its report. Used to make the
// README's screenshots; finished() tells when it is done.
class ScreenshotTour : public QObject {
  Q_OBJECT
public:
  explicit ScreenshotTour(QString folder, std::string shop_address = {}, QObject* parent = nullptr);

  // Wraps the program's configuration fetch so that the splash is pictured
  // while the configuration loads. Give the result to the program's options.
  ConfigFetch picture_splash_during(ConfigFetch fetch);

  // Call before DesktopApp::start().
  void begin(DesktopApp& app);

  // The files written so far.
  const QStringList& written() const { return written_; }

signals:
  void finished(bool ok);

private:
  void take(QWidget* widget, const QString& name);
  void click_navigation_item(int item);
  void click_button(const char* name);
  // Runs next once condition holds, checking every 20 ms; gives up (and ends
  // the tour as failed) after deadline_ms.
  void when(std::function<bool()> condition, int deadline_ms, std::function<void()> next);
  void walk_pages();
  void collect_and_run();
  void end();

  DesktopApp* app_ = nullptr;
  QString folder_;
  std::string shop_address_;
  QStringList written_;
  QWidget* report_ = nullptr;
  QWidget* check_ = nullptr; // the check's table, once "检查数据包" has opened it
  bool ok_ = true;
};

} // namespace kestrani::ui
