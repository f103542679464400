// The start of the desktop program: the splash window's texts and progress in
// order, the configuration fetched while the splash stays alive, the way out
// when no credential comes, and what the main window holds once it shows.
#include "ui/gui_test_support.h"

#include "support/fakes.h"

#include "core/codepage.h"
#include "core/file_io.h"
#include "shell/home_folder.h"
#include "shell/ui/main_window.h"
#include "shell/ui/memory_housekeeping.h"
#include "shell/ui/splash_window.h"
#include "support/market_process.h"
#include "support/temp_dir.h"
#include "web/download.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include <atomic>
#include <filesystem>
#include <future>

using namespace kestrani;

class StartupWindowTest : public QObject {
  Q_OBJECT

private slots:
  void splashShowsEveryStepInOrder() {
    test::TempDir home;
    test::RecordingMessageSink messages;
    test::StartedApp started = test::start_app({.home_folder = home.path(), .messages = &messages});
    QVERIFY(started.started);
    const QStringList expected = {"status:正在连接服务器--",
                                  "progress:25",
                                  "progress:35",
                                  "progress:50",
                                  "status:正在加载软件功能模块--",
                                  "status:正在加载预定信息--",
                                  "progress:65",
                                  "progress:85",
                                  "progress:100"};
    QCOMPARE(started.app->splash()->history(), expected);
    QVERIFY(!started.app->splash()->isVisible());
    // Never shown again, the splash holds neither its picture nor its window.
    QVERIFY(test::child<QLabel>(started.app->splash(), "图片框1")->pixmap().isNull());
    QVERIFY(!started.app->splash()->testAttribute(Qt::WA_WState_Created));
    QVERIFY(started.window->isVisible());
    QVERIFY(messages.messages.empty());
  }

  // The window reads pictures in half the command line's pieces: each picture
  // in flight holds a buffer of that size.
  void theWindowReadsPicturesInSmallerPieces() {
    test::TempDir home;
    test::RecordingMessageSink messages;
    ui::DesktopApp app({.home_folder = home.path(), .messages = &messages});
    QCOMPARE(picture_read_bytes(), kPictureReadBytes / 2);
  }

  // While the configuration server is slow the splash is painted and moved;
  // the main window appears only after the splash reached 100 and closed.
  void splashStaysAliveWhileTheServerIsSlow() {
    test::TempDir home;
    test::RecordingMessageSink messages;
    std::promise<void> answer;
    std::shared_future<void> released = answer.get_future().share();
    const std::string document = test::config_document(2);
    ui::DesktopOptions options{.home_folder = home.path(), .messages = &messages};
    options.fetch_config = [released, document](std::string_view) {
      released.wait();
      return Bytes(document.begin(), document.end());
    };
    options.splash_close_delay_ms = 300;
    ui::DesktopApp app(options);
    QSignalSpy started(&app, &ui::DesktopApp::started);
    app.start();
    ui::SplashWindow* splash = app.splash();
    QVERIFY(splash->isVisible());
    QCOMPARE(splash->progress(), 65);
    QCOMPARE(splash->status(), QString("正在加载预定信息--"));
    // The user drags the captionless splash by its picture: the press and the
    // moves reach the picture first and pass on to the window, which follows.
    auto* picture = test::child<QLabel>(splash, "图片框1");
    const QPoint before = splash->pos();
    QTest::mousePress(picture, Qt::LeftButton, {}, QPoint(100, 100));
    QTest::mouseMove(picture, QPoint(120, 110));
    QCOMPARE(splash->pos(), before + QPoint(20, 10));
    // The window has moved under the pointer: the same point of the picture
    // is where the pointer is, so the next move is measured from there.
    QTest::mouseMove(picture, QPoint(120, 120));
    QCOMPARE(splash->pos(), before + QPoint(40, 30));
    QTest::mouseRelease(picture, Qt::LeftButton, {}, QPoint(100, 100));
    QTest::mouseMove(picture, QPoint(150, 150)); // no button held: the window stays
    QCOMPARE(splash->pos(), before + QPoint(40, 30));
    test::EventCounter paints(splash, QEvent::Paint);
    splash->update();
    QVERIFY(QTest::qWaitFor([&] { return paints.count() > 0; }, 5000));
    QVERIFY(!app.window()->isVisible());

    answer.set_value();
    QVERIFY(QTest::qWaitFor([&] { return splash->progress() == 100; }, 10000));
    QVERIFY(!app.window()->isVisible()); // the splash waits 300 ms before it closes
    QVERIFY(splash->isVisible());
    QVERIFY(started.wait(10000));
    QVERIFY(!splash->isVisible());
    QVERIFY(app.window()->isVisible());
    QCOMPARE(app.session().state().credentials().size(), 2u);
  }

  void noCredentialEndsTheProgramAfterTheMessage_data() {
    QTest::addColumn<QString>("document");
    QTest::newRow("empty answer") << QString();
    QTest::newRow("no child elements") << QString("<config></config>");
    QTest::newRow("not xml") << QString("<html><body>502 Bad Gateway");
  }

  void noCredentialEndsTheProgramAfterTheMessage() {
    QFETCH(QString, document);
    test::TempDir home;
    test::RecordingMessageSink messages;
    ui::DesktopOptions options{.home_folder = home.path(), .messages = &messages};
    options.fetch_config = test::fixed_config(document.toStdString());
    ui::DesktopApp app(options);
    test::EventCounter window_shows(app.window(), QEvent::Show);
    QSignalSpy quit(&app, &ui::DesktopApp::quitRequested);
    QSignalSpy started(&app, &ui::DesktopApp::started);
    app.start();
    QVERIFY(quit.wait(10000));
    QCOMPARE(quit.count(), 1);
    QCOMPARE(quit.at(0).at(0).toInt(), 0);
    QCOMPARE(app.splash()->status(), QString("预定信息 加载失败，请重新启动--"));
    QCOMPARE(messages.messages.size(), 1u);
    QCOMPARE(QString::fromStdString(messages.messages[0].first),
             QString("预定信息 加载失败，请重新启动--"));
    QCOMPARE(QString::fromStdString(messages.messages[0].second), QString("提示"));
    QCOMPARE(app.splash()->progress(), 65); // nothing after the configuration ran
    QCOMPARE(started.count(), 0);
    QCOMPARE(window_shows.count(), 0);
    QVERIFY(app.session().state().save_path().empty());
  }

  // Without the Chinese code pages every text would turn into "?": the program
  // says so and ends before the splash opens or the configuration is asked.
  void missingCodepageEndsTheProgramBeforeTheStart() {
    test::TempDir home;
    test::RecordingMessageSink messages;
    std::atomic<int> config_requests{0};
    ui::DesktopOptions options{.home_folder = home.path(), .messages = &messages};
    options.fetch_config = [&](std::string_view) {
      ++config_requests;
      return Bytes{};
    };
    options.can_open_codepage = [](const char* to, const char*) {
      return std::string_view(to) != "CP936";
    };
    ui::DesktopApp app(options);
    test::EventCounter window_shows(app.window(), QEvent::Show);
    QSignalSpy quit(&app, &ui::DesktopApp::quitRequested);
    app.start();
    QCOMPARE(quit.count(), 1);
    QCOMPARE(quit.at(0).at(0).toInt(), 5);
    QCOMPARE(messages.messages.size(), 1u);
    const QString text = QString::fromStdString(messages.messages[0].first);
    QVERIFY2(text.startsWith("系统缺少中文代码页转换") && text.endsWith("UTF-8 -> CP936"),
             qPrintable(text));
    QCOMPARE(QString::fromStdString(messages.messages[0].second), QString("提示"));
    QVERIFY(!app.splash());
    QCOMPARE(window_shows.count(), 0);
    QCOMPARE(config_requests.load(), 0);
  }

  // Against the simulator's configuration server with the real startup request.
  void startsAgainstTheSimulatorWithSettingsAndSavePath() {
    test::MarketProcess market({"--credentials", "3"});
    QVERIFY(market.running());
    test::TempDir home;
    std::filesystem::create_directories(home.path() + "/options");
    QVERIFY(write_file_atomically(options_file_path(home.path()),
                                  utf8_to_gbk("[DL_PIC]\r\ndownload=真\r\nfall=2\r\n")));
    test::RecordingMessageSink messages;
    ui::DesktopOptions options{.home_folder = home.path(),
                               .endpoints = Endpoints::for_local_market(market.port()),
                               .messages = &messages,
                               .tray_available = true};
    ui::DesktopApp app(options);
    QSignalSpy started(&app, &ui::DesktopApp::started);
    app.start();
    QVERIFY(started.wait(20000));
    QCOMPARE(app.session().state().credentials().size(), 3u);

    ui::MainWindow* window = app.window();
    QCOMPARE(window->windowTitle(), QString("Kestrani V2.02"));
    const QString save_path = test::child<QLineEdit>(window, "编辑框3")->text();
    QVERIFY2(save_path.startsWith(QString::fromStdString(home.path()) + "/ruvA"),
             qPrintable(save_path));
    QVERIFY(save_path.endsWith(".csv"));
    QCOMPARE(save_path.size(), static_cast<qsizetype>(home.path().size() + 19));
    QCOMPARE(QString::fromStdString(app.session().state().save_base_name()),
             save_path.mid(static_cast<qsizetype>(home.path().size() + 1), 14));

    QVERIFY(test::child<QCheckBox>(window, "选择框6")->isChecked());
    QVERIFY(test::child<QCheckBox>(window, "选择框7")->isEnabled());
    QCOMPARE(app.session().state().desc_picture_failure_mode(), 2);
    QCOMPARE(app.session().state().package_type(), 5);

    auto* pages = test::child<QTabWidget>(window, "高级选择夹1");
    QCOMPARE(pages->currentIndex(), 0);
    QCOMPARE(pages->height(), 466);
    QVERIFY(!pages->tabBar()->isVisible());
    QVERIFY(app.tray());
    QCOMPARE(app.tray()->toolTip(), QString("Kestrani V2.02"));
    QCOMPARE(app.housekeeping().interval_ms(), 3000);
    QVERIFY(messages.messages.empty());
  }
};

QTEST_MAIN(StartupWindowTest)
#include "startup_window_test.moc"
