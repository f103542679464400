// One program per home folder, and the quit signals: a second start shows the
// first one's window and ends; a lock left by a killed program does not stop
// the next start; SIGTERM, SIGINT and SIGHUP end the program as "确 定" does.
#include "ui/gui_test_support.h"

#include "support/fakes.h"

#include "shell/endpoints.h"
#include "shell/home_folder.h"
#include "shell/ui/main_window.h"
#include "shell/ui/quit_signals.h"
#include "shell/ui/single_instance.h"
#include "support/market_process.h"
#include "support/temp_dir.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <regex>
#include <unistd.h>

#ifndef KESTRANI_DESKTOP_BINARY
#define KESTRANI_DESKTOP_BINARY "kestrani"
#endif

using namespace kestrani;

namespace {

// A home folder whose endpoints point at a running simulator.
struct MarketHome {
  test::MarketProcess market;
  test::TempDir home;
  MarketHome() {
    save_endpoints(Endpoints::for_local_market(market.port()), endpoints_file_path(home.path()));
  }
  QString path() const { return QString::fromStdString(home.path()); }
  QString lock_file() const { return path() + "/kestrani.lock"; }
};

// The built desktop program as a child process; killed if still running at the end.
struct Program {
  QProcess process;
  explicit Program(const QStringList& arguments, const QString& folder = {}) {
    process.setProgram(KESTRANI_DESKTOP_BINARY);
    process.setArguments(arguments);
    if (!folder.isEmpty())
      process.setWorkingDirectory(folder);
    process.start();
  }
  ~Program() {
    if (process.state() != QProcess::NotRunning) {
      process.kill();
      process.waitForFinished(10000);
    }
  }
  bool running() const { return process.state() == QProcess::Running; }
  bool ended_with(int code, int within_ms = 30000) {
    const bool finished = process.waitForFinished(within_ms);
    if (!finished || process.exitStatus() != QProcess::NormalExit || process.exitCode() != code)
      qWarning("program: finished %d, crashed %d, exit code %d, stderr: %s", finished,
               process.exitStatus() == QProcess::CrashExit, process.exitCode(),
               process.readAllStandardError().constData());
    return finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == code;
  }
  void send(int signal_number) const { ::kill(pid_t(process.processId()), signal_number); }
};

// Whether the file exists and names the running process pid (QLockFile's
// first line is the holder's process id).
bool lock_held_by(const QString& lock_file, qint64 pid) {
  std::ifstream in(lock_file.toStdString());
  qint64 holder = 0;
  return in >> holder && holder == pid;
}

bool port_answers(int port) {
  return !test::loopback_request(port, "GET", "market.localhost", "/_stats").empty();
}

// The program started with a slow simulator, a list of offers and a run going on.
struct RunningApp {
  test::MarketProcess market{{"--latency-ms", "400"}};
  test::TempDir home;
  test::RecordingMessageSink messages;
  test::StartedApp started;
  RunningApp() {
    ui::DesktopOptions options{.home_folder = home.path(),
                               .endpoints = Endpoints::for_local_market(market.port()),
                               .messages = &messages,
                               .tray_available = true,
                               .splash_close_delay_ms = 0};
    // The real startup request to the simulator, for credentials it knows.
    started = test::start_app(options, test::Config::FromEndpoints);
    AppState& state = started.app->session().state();
    for (int i = 1; i <= 8; ++i)
      state.append_row("offer", "", "", "60000000000" + std::to_string(i));
  }
  Session& session() const { return started.app->session(); }
};

} // namespace

class SingleInstanceTest : public QObject {
  Q_OBJECT

private slots:
  // Two real programs on one home folder: the second asks the first for its
  // window and ends with 0; the first runs on. After the first is killed its
  // lock is stale and the next start takes the folder over.
  void secondStartShowsTheFirstAndEnds() {
    MarketHome home;
    Program first({"--home", home.path()});
    QVERIFY(first.process.waitForStarted(10000));
    QVERIFY(QTest::qWaitFor(
        [&] { return lock_held_by(home.lock_file(), first.process.processId()); }, 20000));

    // The same folder spelt another way is the same folder.
    Program second({"--home", home.path() + "/./"});
    QVERIFY(second.ended_with(0));
    QVERIFY2(second.process.readAllStandardOutput().contains("its window was brought to the front"),
             "the second start did not reach the first");
    QVERIFY(first.running());

    first.process.kill();
    QVERIFY(first.process.waitForFinished(10000));
    QVERIFY(QFileInfo::exists(home.lock_file())); // left behind by the killed program

    Program third({"--home", home.path()});
    QVERIFY(third.process.waitForStarted(10000));
    QVERIFY(QTest::qWaitFor(
        [&] { return lock_held_by(home.lock_file(), third.process.processId()); }, 20000));
    Program fourth({"--home", home.path()});
    QVERIFY(fourth.ended_with(0));
    QVERIFY(fourth.process.readAllStandardOutput().contains("its window was brought to the front"));
    QVERIFY(third.running());

    third.send(SIGTERM);
    QVERIFY(third.ended_with(0));
    QVERIFY(!QFileInfo::exists(home.lock_file()));
  }

  // The request of a later start, over the real local socket, shows a hidden
  // (and minimised) window in its normal state.
  void showRequestShowsTheHiddenWindow() {
    test::TempDir home;
    test::StartedApp started =
        test::start_app({.home_folder = home.path(), .tray_available = true});
    QVERIFY(started.started);
    ui::SingleInstance instance(QString::fromStdString(home.path()));
    QString error;
    QCOMPARE(instance.claim(&error), ui::SingleInstance::Claim::first);
    connect(&instance, &ui::SingleInstance::showRequested, started.app.get(),
            &ui::DesktopApp::bring_to_front);
    started.window->showMinimized();
    started.window->close();
    QVERIFY(!started.window->isVisible());

    QLocalSocket socket;
    socket.connectToServer(instance.server_name());
    QVERIFY(socket.waitForConnected(5000));
    socket.write("show\n");
    QVERIFY(QTest::qWaitFor([&] { return socket.canReadLine(); }, 10000));
    QCOMPARE(socket.readLine(), QByteArray("shown\n"));
    QVERIFY(started.window->isVisible());
    QVERIFY(!started.window->isMinimized());

    // Anything else is not a request: nothing is shown and the socket is closed.
    started.window->close();
    QLocalSocket stranger;
    stranger.connectToServer(instance.server_name());
    QVERIFY(stranger.waitForConnected(5000));
    stranger.write("rm -rf /\n");
    QVERIFY(
        QTest::qWaitFor([&] { return stranger.state() == QLocalSocket::UnconnectedState; }, 10000));
    QVERIFY(!started.window->isVisible());
  }

  void quitSignalDuringARunWritesNoPackage_data() {
    QTest::addColumn<int>("signal_number");
    QTest::newRow("SIGTERM") << SIGTERM;
    QTest::newRow("SIGINT") << SIGINT;
    QTest::newRow("SIGHUP") << SIGHUP;
  }

  void quitSignalDuringARunWritesNoPackage() {
    QFETCH(int, signal_number);
    RunningApp app;
    QVERIFY(app.started.started);
    ui::QuitSignals quit_signals;
    QVERIFY(quit_signals.installed());
    connect(&quit_signals, &ui::QuitSignals::quitRequested, app.started.app.get(),
            &ui::DesktopApp::quit);
    QSignalSpy quit(app.started.app.get(), &ui::DesktopApp::quitRequested);
    QVERIFY(app.session().runner().start_generation());
    QVERIFY(QTest::qWaitFor(
        [&] { return test::logged_by(app.session()).find("开始下载") != std::string::npos; },
        20000));

    ::kill(::getpid(), signal_number);
    QVERIFY(quit.wait(20000));
    QCOMPARE(quit.at(0).at(0).toInt(), 0);
    QVERIFY(!app.session().runner().running());
    const std::string package = app.session().state().save_path();
    QVERIFY(!std::filesystem::exists(package));
    QVERIFY(!app.started.window->isVisible());
    QVERIFY(!app.started.app->tray()->isVisible());
  }

  // kestrani --demo ended by SIGTERM ends its simulator too.
  void sigtermEndsTheDemoAndItsSimulator() {
    test::TempDir folder;
    Program demo({"--demo"}, QString::fromStdString(folder.path()));
    QVERIFY(demo.process.waitForStarted(10000));
    QString demo_folder;
    QVERIFY(QTest::qWaitFor(
        [&] {
          if (!demo.process.canReadLine())
            return false;
          const QByteArray line = demo.process.readLine();
          if (line.startsWith("demo folder: "))
            demo_folder = QString::fromUtf8(line.mid(13)).trimmed();
          return !demo_folder.isEmpty();
        },
        30000));
    const QString lock_file = demo_folder + "/home/kestrani.lock";
    QVERIFY(
        QTest::qWaitFor([&] { return lock_held_by(lock_file, demo.process.processId()); }, 20000));
    const Endpoints endpoints =
        load_endpoints(endpoints_file_path(demo_folder.toStdString() + "/home"));
    std::smatch port;
    QVERIFY(std::regex_search(endpoints.config_server_base, port, std::regex(":([0-9]+)$")));
    const int market_port = std::stoi(port[1]);
    QVERIFY(port_answers(market_port));

    demo.send(SIGTERM);
    QVERIFY(demo.ended_with(0));
    QVERIFY(!port_answers(market_port));
  }
};

QTEST_MAIN(SingleInstanceTest)
#include "single_instance_test.moc"
