// How long the desktop program takes from the start of its process to its main
// window shown, against kestrani-market with no latency: the splash, the
// configuration request and the splash's closing wait included.
//
//   build/release/bench/start_to_window [runs]
//
// Starts the simulator once, then starts this program again as a child for
// each run (a fresh process each time, timed from just before it is started
// until it says its window is shown, the same home folder each time, as a
// user's next start). Prints each run and, last, "start_to_window_ms: X", the
// median.
#include "shell/endpoints.h"
#include "shell/home_folder.h"
#include "shell/ui/application_setup.h"
#include "shell/ui/desktop_app.h"
#include "shell/ui/main_window.h"
#include "support/fakes.h"
#include "support/market_process.h"
#include "support/temp_dir.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

using namespace kestrani;

namespace {

constexpr const char* kShown = "window shown";

// The child: the program's start as main() makes it, then one line on
// standard output once the main window is on the screen.
int start_program(const std::string& home) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  int argc = 1;
  char name[] = "start_to_window";
  char* argv[] = {name, nullptr};
  QApplication app(argc, argv);
  ui::prepare_application(app);
  ui::install_chinese_translations(app);
  test::RecordingMessageSink messages;
  ui::DesktopOptions options{.home_folder = home,
                             .endpoints = load_endpoints(endpoints_file_path(home)),
                             .messages = &messages,
                             .tray_available = false};
  ui::DesktopApp desktop(options);
  QObject::connect(&desktop, &ui::DesktopApp::started, [&] {
    ui::MainWindow* window = desktop.window();
    const bool shown = window && window->isVisible();
    std::printf("%s\n", shown ? kShown : "started without a window");
    std::fflush(stdout);
    QCoreApplication::exit(shown ? 0 : 1);
  });
  QObject::connect(&desktop, &ui::DesktopApp::quitRequested, [](int code) {
    std::printf("the program gave up starting (%d)\n", code);
    QCoreApplication::exit(1);
  });
  desktop.start();
  return QApplication::exec();
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--child")
    return start_program(argv[2]);
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;

  test::MarketProcess market({"--shops", "1", "--offers-per-shop", "20"});
  if (!market.running()) {
    std::fprintf(stderr, "start_to_window: kestrani-market did not start\n");
    return 1;
  }
  test::TempDir dir;
  const std::string home = dir.file("home");
  if (!ensure_home_folder(home) ||
      !save_endpoints(Endpoints::for_local_market(market.port()), endpoints_file_path(home))) {
    std::fprintf(stderr, "start_to_window: the home folder cannot be made\n");
    return 1;
  }
  std::vector<double> times;
  for (int run = 0; run < runs; ++run) {
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer clock;
    clock.start();
    child.start(QString::fromLocal8Bit(argv[0]), {"--child", QString::fromStdString(home)});
    QByteArray out;
    while (!out.contains('\n') && child.waitForReadyRead(60000))
      out += child.readAllStandardOutput();
    const double ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    child.waitForFinished(60000);
    if (!out.startsWith(kShown)) {
      std::fprintf(stderr, "start_to_window: run %d: %s\n", run + 1, out.constData());
      return 1;
    }
    std::printf("run %d: %.1f ms\n", run + 1, ms);
    times.push_back(ms);
  }
  std::printf("start_to_window_ms: %.1f\n", median(times));
  return 0;
}
