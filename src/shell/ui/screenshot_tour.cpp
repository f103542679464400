/*
 * Plays a user at the program's windows and grabs each window into a picture file. The steps form
 * a chain in which each one schedules the next, with a single-shot timer or with when, from
 * walk_pages through the file dialog, the crawl, the run and the check to the supplier watch. The
 * signals connected in begin store the report and check windows, which later steps wait for. A
 * failure clears ok_, and end reports it through finished; some failures let the tour go on, a
 * missed deadline ends it.
 */
#include "shell/ui/screenshot_tour.h"

#include "shell/navigation_bar.h"
#include "shell/ui/collection_page.h"
#include "shell/ui/desktop_app.h"
#include "shell/ui/main_window.h"
#include "shell/ui/operation_log_view.h"
#include "shell/ui/run_progress_widget.h"
#include "shell/ui/splash_window.h"
#include "shell/ui/watch_page.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileDialog>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTimer>

namespace kestrani::ui {

ScreenshotTour::ScreenshotTour(QString folder, std::string shop_address,
                               std::vector<std::string> offer_addresses, QObject* parent)
    : QObject(parent), folder_(std::move(folder)), shop_address_(std::move(shop_address)),
      offer_addresses_(std::move(offer_addresses)) {}

// The main window must already exist, since two of the connections hang on it, and the app must
// outlive the tour, which keeps only a pointer.
void ScreenshotTour::begin(DesktopApp& app) {
  app_ = &app;
  QDir().mkpath(folder_);
  connect(app_, &DesktopApp::started, this,
          [this] { QTimer::singleShot(200, this, [this] { walk_pages(); }); });
  connect(app_->window(), &MainWindow::reportOpened, this,
          [this](QWidget* report) { report_ = report; });
  connect(app_->window(), &MainWindow::checkOpened, this,
          [this](QWidget* check) { check_ = check; });
}

void ScreenshotTour::picture_splash() {
  if (app_ && app_->splash())
    take(app_->splash(), "splash.png");
}

void ScreenshotTour::take(QWidget* widget, const QString& name) {
  // Lets pending layout and paint events run before the grab. Timers and slots can run here too,
  // so state may change across a call of take.
  QApplication::processEvents();
  // The log and the progress follow on timers; show them as they stand now.
  MainWindow* window = app_->window();
  if (window && widget == window) {
    window->collection_page()->log_view()->flush();
    window->run_progress()->refresh();
  }
  const QString path = folder_ + "/" + name;
  // A picture that cannot be saved marks the tour as failed but does not stop it.
  if (widget->grab().save(path))
    written_ << path;
  else
    ok_ = false;
}

// A click on the navigation bar as the user makes it, so that the bar shows
// the chosen item selected.
void ScreenshotTour::click_navigation_item(int item) {
  QWidget* bar = app_->window()->findChild<QWidget*>("透明标签3");
  // The item's left edge plus half its width is its middle; 30 is the height within the bar.
  const QPointF at(NavigationBarModel::item_left(item) + NavigationBarModel::kItemWidth / 2.0, 30);
  const QPointF global = bar->mapToGlobal(at);
  QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QApplication::sendEvent(bar, &press);
  // The fifth argument is the set of buttons still held: the left one during the press, none after
  // the release.
  QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(bar, &release);
}

void ScreenshotTour::click_button(const char* name) {
  // A missing button is passed over and a disabled one ignores click; where a when follows, its
  // deadline then ends the tour.
  if (auto* button = app_->window()->findChild<QAbstractButton*>(name))
    button->click();
}

void ScreenshotTour::when(std::function<bool()> condition, int deadline_ms,
                          std::function<void()> next) {
  auto* poll = new QTimer(this);
  poll->setInterval(20);
  const QDeadlineTimer deadline(deadline_ms);
  connect(poll, &QTimer::timeout, this, [this, poll, condition, deadline, next] {
    // The condition is checked before the deadline, so one that comes true just at the last poll
    // still counts as met.
    const bool ready = condition();
    if (!ready && !deadline.hasExpired())
      return;
    // The timer is stopped before next runs, because next may process events through take and a
    // live timer would then call it a second time. Deletion is deferred because this code runs
    // inside the timer's own signal.
    poll->deleteLater();
    poll->stop();
    if (ready) {
      next();
    } else {
      ok_ = false;
      end();
    }
  });
  poll->start();
}

void ScreenshotTour::walk_pages() {
  MainWindow* window = app_->window();
  take(window, "start-page.png");
  click_navigation_item(5);
  take(window, "settings-page.png");
  if (auto* tabs = window->findChild<QTabWidget*>("选择夹2")) {
    tabs->setCurrentIndex(1);
    take(window, "settings-rules.png");
    tabs->setCurrentIndex(0);
  }
  click_navigation_item(7);
  take(window, "help-page.png");
  // Set up before the click on item 8: if the click opens a modal window with its own event loop,
  // it does not return until that window closes, so the picture must be taken from a timer firing
  // inside that loop.
  QTimer::singleShot(100, this, [this] {
    if (QWidget* modal = QApplication::activeModalWidget()) {
      take(modal, "exit-window.png");
      modal->close();
    }
    // Goes on from a fresh event, so that the modal window's loop can unwind before the next
    // dialog is opened.
    QTimer::singleShot(0, this, [this] { picture_file_dialog(); });
  });
  click_navigation_item(8);
}

// "更改" on the collection page opens the desktop's file dialog, in Chinese;
// it is pictured and cancelled.
void ScreenshotTour::picture_file_dialog() {
  click_navigation_item(4);
  QTimer::singleShot(300, this, [this] {
    // Another modal widget, or none, counts as a failure, yet the tour still goes on to the
    // collection.
    if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
      take(dialog, "file-dialog.png");
      dialog->reject();
    } else {
      ok_ = false;
    }
    QTimer::singleShot(0, this, [this] { collect_and_run(); });
  });
  click_button("添加到列表2");
}

void ScreenshotTour::collect_and_run() {
  MainWindow* window = app_->window();
  click_navigation_item(4);
  // Without a shop address there is nothing to crawl or run, so the tour ends with a picture of
  // the page as it is.
  if (shop_address_.empty()) {
    take(window, "collection-page.png");
    end();
    return;
  }
  Session& session = app_->session();
  window->model().address_box().set_text(shop_address_);
  click_button("添加到列表");
  // Waits for 30 rows, so that the picture shows a filled list.
  when([&session] { return session.state().row_count() >= 30; }, 30000,
       [this, &session] {
         take(app_->window(), "collection-crawl.png");
         // The crawl must be over before single offers are added: list_offers recognises a new
         // offer by a growing row count, and rows from a running crawl would look the same.
         when([&session] { return session.crawls().running_crawls() == 0; }, 60000,
              [this] { list_offers(0); });
       });
}

// Lists the offers one address at a time through the address box, then runs.
void ScreenshotTour::list_offers(size_t next) {
  Session& session = app_->session();
  // Each call handles one address and passes next + 1 on once its row has appeared. Four addresses
  // give calls with 0 to 4, and the last one falls through to the run.
  if (next < offer_addresses_.size()) {
    if (next == 0)
      click_navigation_item(2); // one offer at a time
    // Counted before the click, so that a row added at once is noticed: with 40 rows before, the
    // wait ends at 41.
    const size_t rows_before = session.state().row_count();
    app_->window()->model().address_box().set_text(offer_addresses_[next]);
    click_button("添加到列表");
    when([&session, rows_before] { return session.state().row_count() > rows_before; }, 30000,
         [this, next] { list_offers(next + 1); });
    return;
  }
  click_navigation_item(4);
  run_and_check();
}

void ScreenshotTour::run_and_check() {
  Session& session = app_->session();
  click_button("开始");
  when(
      [&session] {
        const auto run = session.runner().last_run();
        // There is no run until the start has taken effect. The division is whole: a run of 40
        // items is pictured from 13 done, and one of fewer than 3 as soon as it exists.
        return run && run->items_done() >= run->total() / 3;
      },
      60000,
      [this] {
        take(app_->window(), "collection-run.png");
        when([this] { return report_ != nullptr; }, 120000,
             [this] {
               take(app_->window(), "collection-done.png");
               picture_maximised();
               take(report_, "report-window.png");
               if (auto* check = report_->findChild<QPushButton*>("检查按钮"))
                 check->click();
               // check_ is filled by the checkOpened connection made in begin, not by the click
               // itself.
               when([this] { return check_ != nullptr; }, 60000,
                    [this] {
                      take(check_, "check-table.png");
                      picture_watch();
                    });
             });
      });
}

// The window maximised: the list and the log take the room. Without a window
// manager to maximise it, it is given the screen's available area, as a
// maximise would; then it goes back to its designed size.
void ScreenshotTour::picture_maximised() {
  MainWindow* window = app_->window();
  const QRect normal = window->geometry();
  window->showMaximized();
  QApplication::processEvents();
  if (window->size() == normal.size() && window->screen())
    window->setGeometry(window->screen()->availableGeometry());
  QApplication::processEvents();
  take(window, "collection-maximised.png");
  window->showNormal();
  // showNormal does not undo a geometry set by hand, so the old one is put back explicitly.
  window->setGeometry(normal);
  QApplication::processEvents();
}

// A week later the supplier watch checks the offers just generated.
void ScreenshotTour::picture_watch() {
  // An advance function that was not set counts as a failure, like one that returns false.
  if (!advance_market_ || !advance_market_()) {
    ok_ = false;
    end();
    return;
  }
  click_navigation_item(6);
  WatchPage* page = app_->window()->watch_page();
  // Connected before the check starts, so that an end signalled during start_check is not missed;
  // the flag keeps it for the poll below.
  connect(page, &WatchPage::checkEnded, this, [this] { watch_ended_ = true; });
  if (!page->start_check()) {
    ok_ = false;
    end();
    return;
  }
  when([this] { return watch_ended_; }, 120000,
       [this] {
         take(app_->window(), "watch-page.png");
         end();
       });
}

void ScreenshotTour::end() {
  emit finished(ok_);
}

} // namespace kestrani::ui
