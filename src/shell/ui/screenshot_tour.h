#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <string>
#include <vector>

class QWidget;

namespace kestrani::ui {

class DesktopApp;

// Walks the started program through its windows and saves a picture of each
// into a folder: the splash while it loads, the start, settings and help
// pages, the exit window, the file dialog of "更改" (in Chinese), and, given a
// shop address, the collection page while the shop is crawled, a run in
// progress and its report. Used by kestrani-screenshots for the README's
// pictures; finished() tells when it is done. Everything runs on the UI
// thread, driven by timers: nothing waits for it.
class ScreenshotTour : public QObject {
  Q_OBJECT
public:
  // After the shop's offers, the tour lists offer_addresses one at a time
  // (offers that break the listing rules, so that the check has rows to show).
  explicit ScreenshotTour(QString folder, std::string shop_address = {},
                          std::vector<std::string> offer_addresses = {}, QObject* parent = nullptr);

  // Call before DesktopApp::start().
  void begin(DesktopApp& app);
  // Call right after DesktopApp::start(): the splash is on the screen and the
  // configuration is still loading (its answer is handled on this thread,
  // after this returns).
  void picture_splash();

  // After the run and its check: moves the marketplace on by some days, so
  // that the supplier watch's page is pictured with what changed.
  void set_advance_market(std::function<bool()> advance) { advance_market_ = std::move(advance); }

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
  void picture_file_dialog();
  void collect_and_run();
  void list_offers(size_t next);
  void run_and_check();
  void picture_maximised();
  void picture_watch();
  void end();

  DesktopApp* app_ = nullptr;
  QString folder_;
  std::string shop_address_;
  std::vector<std::string> offer_addresses_;
  std::function<bool()> advance_market_;
  bool watch_ended_ = false;
  QStringList written_;
  QWidget* report_ = nullptr;
  QWidget* check_ = nullptr; // the check's table, once "检查数据包" has opened it
  bool ok_ = true;
};

} // namespace kestrani::ui
