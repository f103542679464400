// Closing, the tray icon and the way out: closing hides the window while a
// run goes on, the tray brings it back, and "确 定" ends the program without
// the unfinished run's package.
#include "ui/gui_test_support.h"

#include "support/fakes.h"

#include "shell/ui/main_window.h"
#include "shell/ui/memory_housekeeping.h"
#include "support/market_process.h"
#include "support/temp_dir.h"

#include <QAction>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>

#include <filesystem>

using namespace kestrani;

namespace {

// The program started against a slow simulator with a run of a few offers
// going on.
struct RunningFixture {
  // The 400 ms latency keeps a run going long enough for the checks made in the middle of it. The
  // market, the folder and the message sink are declared before started, so they outlive the
  // program that uses them.
  test::MarketProcess market{{"--latency-ms", "400"}};
  test::TempDir home;
  test::RecordingMessageSink messages;
  test::StartedApp started;

  explicit RunningFixture(bool tray) {
    ui::DesktopOptions options{.home_folder = home.path(),
                               .endpoints = Endpoints::for_local_market(market.port()),
                               .messages = &messages,
                               .tray_available = tray};
    // The real startup request to the simulator.
    started = test::start_app(options, test::Config::FromEndpoints);
    AppState& state = session().state();
    for (int i = 1; i <= 8; ++i) {
      // Zero-padding keeps each id at twelve digits: i = 3 gives 600000000003.
      const std::string id = "6000000000" + std::string(i < 10 ? "0" : "") + std::to_string(i);
      state.append_row("offer " + id, "", "", id);
    }
  }
  Session& session() const { return started.app->session(); }
  bool start_run() const { return session().runner().start_generation(); }
  std::string package() const { return session().state().save_path(); }
};

} // namespace

class ExitTrayTest : public QObject {
  Q_OBJECT

private slots:
  void closeHidesTheWindowAndTheRunGoesOn() {
    RunningFixture f(true);
    QVERIFY(f.started.started);
    QVERIFY(f.start_run());
    ui::MainWindow* window = f.started.window;
    window->close();
    QVERIFY(!window->isVisible());
    QVERIFY(f.session().runner().running());

    // A single click, as trays of the StatusNotifierItem kind report every click.
    QSystemTrayIcon* tray = f.started.app->tray();
    QVERIFY(tray);
    // The signal emitted by hand takes the place of a real click. No event loop runs before the
    // next check, so the window has to be shown by the time emit returns.
    emit tray->activated(QSystemTrayIcon::Trigger);
    QVERIFY(window->isVisible());

    // The run was never disturbed: it finishes and writes its package.
    QVERIFY(f.session().runner().wait_until_ended(std::chrono::seconds(60)));
    QVERIFY(std::filesystem::exists(f.package()));
  }

  // Reasons and window states travel as int columns, and the test casts them back to the Qt enums.
  void trayClickShowsTheWindowInItsNormalState_data() {
    QTest::addColumn<int>("reason");
    QTest::addColumn<int>("before"); // the window state before it was hidden
    QTest::addColumn<bool>("shows");
    const int normal = Qt::WindowNoState;
    const int minimised = Qt::WindowMinimized;
    const int maximised = Qt::WindowMaximized;
    QTest::newRow("single click") << int(QSystemTrayIcon::Trigger) << normal << true;
    QTest::newRow("single click, was minimised")
        << int(QSystemTrayIcon::Trigger) << minimised << true;
    QTest::newRow("double click") << int(QSystemTrayIcon::DoubleClick) << normal << true;
    QTest::newRow("double click, was minimised")
        << int(QSystemTrayIcon::DoubleClick) << minimised << true;
    QTest::newRow("double click, was maximised")
        << int(QSystemTrayIcon::DoubleClick) << maximised << true;
    QTest::newRow("middle click") << int(QSystemTrayIcon::MiddleClick) << normal << false;
  }

  void trayClickShowsTheWindowInItsNormalState() {
    QFETCH(int, reason);
    QFETCH(int, before);
    QFETCH(bool, shows);
    test::TempDir home;
    test::StartedApp started =
        test::start_app({.home_folder = home.path(), .tray_available = true});
    QVERIFY(started.started);
    ui::MainWindow* window = started.window;
    // Setting the state before the close hides the window while it is minimised or maximised, so a
    // click has to clear that state as well as show the window.
    window->setWindowState(Qt::WindowStates(before));
    window->close();
    QVERIFY(!window->isVisible());
    QSystemTrayIcon* tray = started.app->tray();
    QVERIFY(tray);
    emit tray->activated(QSystemTrayIcon::ActivationReason(reason));
    QCOMPARE(window->isVisible(), shows);
    // Only the minimised and maximised bits are compared; others, such as Qt::WindowActive, depend
    // on the desktop. For a click that leaves the window hidden the state does not matter.
    if (shows)
      QCOMPARE(window->windowState() & (Qt::WindowMinimized | Qt::WindowMaximized),
               Qt::WindowStates());
  }

  // The memory timer leaves the transfer code's kept pages alone while a run
  // works, and gives unused memory back once nothing does.
  void housekeepingTrimsOnlyWhileNothingWorks() {
    RunningFixture f(true);
    QVERIFY(f.started.started);
    QCOMPARE(f.started.app->housekeeping().interval_ms(), 3000);
    int trims = 0;
    // A second housekeeping object on the same session, with a counter in place of the real
    // trimming. Its rounds are called by hand, so the program's own 3000 ms timer cannot change
    // the count: 1 after the idle round, still 1 during the run, 2 after it.
    ui::MemoryHousekeeping housekeeping(f.session(), [&] { ++trims; });
    QCOMPARE(housekeeping.interval_ms(), 0); // not started: only the rounds run here
    housekeeping.run();
    QCOMPARE(trims, 1);
    QVERIFY(f.start_run());
    housekeeping.run();
    QCOMPARE(trims, 1);
    QVERIFY(f.session().runner().wait_until_ended(std::chrono::seconds(60)));
    housekeeping.run();
    QCOMPARE(trims, 2);
  }

  void withoutATrayClosingMinimises() {
    test::TempDir home;
    test::StartedApp started =
        test::start_app({.home_folder = home.path(), .tray_available = false});
    QVERIFY(started.started);
    QVERIFY(!started.app->tray());
    started.window->close();
    // Qt counts a minimised window as visible, so this check tells minimising from hiding, and the
    // next one rules out a close that did nothing.
    QVERIFY(started.window->isVisible());
    QVERIFY(started.window->isMinimized());
  }

  void trayMenuShowsTheWindowAndAsksBeforeExit() {
    RunningFixture f(true);
    QVERIFY(f.start_run());
    QSignalSpy quit(f.started.app.get(), &ui::DesktopApp::quitRequested);
    QMenu* menu = f.started.app->tray_menu();
    QVERIFY(menu);
    QCOMPARE(menu->objectName(), QString("系统菜单"));
    QCOMPARE(menu->actions().size(), 2);
    QCOMPARE(menu->actions()[0]->text(), QString("显示主窗口"));
    QCOMPARE(menu->actions()[1]->text(), QString("退出程序"));
    QCOMPARE(f.started.app->tray()->contextMenu(), menu);

    // Minimised and then closed, the window needs both undone: the menu action must show it and
    // also take it out of the minimised state.
    f.started.window->showMinimized();
    f.started.window->close();
    QVERIFY(!f.started.window->isVisible());
    menu->actions()[0]->trigger();
    QVERIFY(f.started.window->isVisible());
    QVERIFY(!f.started.window->isMinimized());

    // The answer has to be arranged first, because trigger() returns only once the question is
    // closed. 按钮2 declines: no quit is requested and the run goes on.
    test::click_in_next_modal("按钮2");
    menu->actions()[1]->trigger();
    QVERIFY(test::modal_was_answered());
    QCOMPARE(quit.count(), 0);
    QVERIFY(f.session().runner().running());
    f.session().runner().stop_generation();
  }

  void confirmingDuringARunEndsItWithoutAPackage() {
    RunningFixture f(true);
    QVERIFY(f.start_run());
    QSignalSpy quit(f.started.app.get(), &ui::DesktopApp::quitRequested);
    test::click_in_next_modal("按钮1"); // 确 定
    // The question opens from within this click, so its answer is arranged beforehand.
    test::click_navigation_item(f.started.window, 8);
    QVERIFY(test::modal_was_answered());
    QCOMPARE(quit.count(), 1);
    QCOMPARE(quit.at(0).at(0).toInt(), 0);
    QVERIFY(!f.session().runner().running());
    // The package is looked for only after the run has ended; before that its absence would prove
    // nothing, as the run could still write it.
    QVERIFY(f.session().runner().wait_until_ended(std::chrono::seconds(10)));
    QVERIFY(!std::filesystem::exists(f.package()));
    QVERIFY(!f.started.window->isVisible());
  }
};

QTEST_MAIN(ExitTrayTest)
#include "exit_tray_test.moc"
