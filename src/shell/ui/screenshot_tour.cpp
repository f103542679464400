#include "shell/ui/screenshot_tour.h"

#include "shell/navigation_bar.h"
#include "shell/ui/desktop_app.h"
#include "shell/ui/main_window.h"
#include "shell/ui/splash_window.h"

#include <QApplication>
#include <QDir>
#include <QMouseEvent>
#include <QPixmap>
#include <QThread>
#include <QTimer>

namespace kestrani::ui {

ScreenshotTour::ScreenshotTour(QString folder, QObject* parent)
    : QObject(parent), folder_(std::move(folder)) {}

ConfigFetch ScreenshotTour::picture_splash_during(ConfigFetch fetch) {
  return [this, fetch](std::string_view address) {
    // Runs on the configuration thread; the picture is taken on the UI thread,
    // which goes on painting the splash meanwhile.
    QMetaObject::invokeMethod(
        this,
        [this] {
          if (app_ && app_->splash())
            take(app_->splash(), "splash.png");
        },
        Qt::BlockingQueuedConnection);
    return fetch ? fetch(address) : Bytes{};
  };
}

void ScreenshotTour::begin(DesktopApp& app) {
  app_ = &app;
  QDir().mkpath(folder_);
  connect(app_, &DesktopApp::started, this,
          [this] { QTimer::singleShot(200, this, [this] { walk_pages(); }); });
}

void ScreenshotTour::take(QWidget* widget, const QString& name) {
  QApplication::processEvents();
  const QString path = folder_ + "/" + name;
  if (widget->grab().save(path))
    written_ << path;
  else
    ok_ = false;
}

// A click on the navigation bar as the user makes it, so that the bar shows
// the chosen item selected.
void ScreenshotTour::click_navigation_item(int item) {
  QWidget* bar = app_->window()->findChild<QWidget*>("透明标签3");
  const QPointF at(NavigationBarModel::item_left(item) + NavigationBarModel::kItemWidth / 2.0, 30);
  const QPointF global = bar->mapToGlobal(at);
  QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QApplication::sendEvent(bar, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(bar, &release);
}

void ScreenshotTour::walk_pages() {
  MainWindow* window = app_->window();
  take(window, "start-page.png");
  const struct {
    int item;
    const char* name;
  } pages[] = {{4, "collection-page.png"}, {5, "settings-page.png"}, {6, "help-page.png"}};
  for (const auto& page : pages) {
    click_navigation_item(page.item);
    take(window, page.name);
  }
  QTimer::singleShot(100, this, [this] {
    if (QWidget* modal = QApplication::activeModalWidget()) {
      take(modal, "exit-window.png");
      modal->close();
    }
    emit finished(ok_);
  });
  click_navigation_item(7);
}

} // namespace kestrani::ui
