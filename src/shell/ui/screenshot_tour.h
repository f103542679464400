#pragma once

#include "shell/startup.h"

#include <QObject>
#include <QString>

namespace kestrani::ui {

class DesktopApp;

// Walks the started program through its windows and saves a picture of each
// into a folder: the splash while it loads, the start, collection, settings
// and help pages, and the exit window. Used to make the README's screenshots;
// it ends the program when done.
class ScreenshotTour : public QObject {
  Q_OBJECT
public:
  explicit ScreenshotTour(QString folder, QObject* parent = nullptr);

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
  void walk_pages();

  DesktopApp* app_ = nullptr;
  QString folder_;
  QStringList written_;
  bool ok_ = true;
};

} // namespace kestrani::ui
