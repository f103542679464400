// kestrani-screenshots: pictures of the desktop program for the README, taken
// against a simulator of its own. Not part of the shipped program.
//
//   kestrani-screenshots OUTDIR
#include "shell/demo_home.h"
#include "shell/endpoints.h"
#include "shell/home_folder.h"
#include "shell/ui/application_setup.h"
#include "shell/ui/desktop_app.h"
#include "shell/ui/qt_text.h"
#include "shell/ui/screenshot_tour.h"
#include "web/web_fetch.h"

#include <QApplication>
#include <QCommandLineParser>

#include <cstdio>

using namespace kestrani;

// Sets up the demo folder, the simulator, the desktop program and the tour in that order, then
// lets the event loop run them. Exits with 2 for wrong arguments, 5 when the demo cannot start or
// the tour fails, and otherwise with 0 or the code that the desktop program asks to quit with.
int main(int argc, char** argv) {
  QApplication app(argc, argv);
  ui::prepare_application(app);
  QCommandLineParser parser;
  parser.setApplicationDescription(
      "Starts the marketplace simulator with a fresh demo folder here, walks the desktop program "
      "through its windows and saves a picture of each into OUTDIR.");
  parser.addHelpOption();
  parser.addPositionalArgument("OUTDIR", "Folder for the pictures.");
  // process ends the program by itself for the help option or an unknown option.
  parser.process(app);
  if (parser.positionalArguments().size() != 1)
    parser.showHelp(2);
  if (!ui::install_chinese_translations(app))
    std::fprintf(stderr, "kestrani-screenshots: qtbase_zh_CN.qm is missing: dialogs in English\n");

  // Declared before the desktop program and the tour, so it is destroyed after them and the
  // simulator object outlives both.
  DemoMarket demo;
  std::string folder;
  std::string error;
  // The simulator is started only once the folder is ready; either failure leaves its text in
  // error.
  if (make_demo_folder("", folder, &error) != DemoFolder::ready ||
      !demo.start(folder, &error, {"--rule-breakers"})) {
    std::fprintf(stderr, "kestrani-screenshots: %s\n", error.c_str());
    return 5;
  }

  ui::DesktopOptions options;
  options.home_folder = demo.home();
  options.endpoints = load_endpoints(endpoints_file_path(demo.home()));
  ui::DesktopApp desktop(options);
  // Offers that break the listing rules, so that the check's table has rows.
  std::vector<std::string> rule_breakers;
  for (const char* id : {"530000000001", "530000000002", "530000000003", "530000000004"})
    rule_breakers.push_back("http://detail.localhost:" + std::to_string(demo.port()) + "/offer/" +
                            id + ".html");
  ui::ScreenshotTour tour(parser.positionalArguments().constFirst(), demo_shop_address(demo.port()),
                          std::move(rule_breakers));
  // QCoreApplication::exit does nothing before exec runs. The queued connection holds the call
  // until the loop is there, so a quit asked for during start still counts.
  QObject::connect(
      &desktop, &ui::DesktopApp::quitRequested, &app,
      [](int code) { QCoreApplication::exit(code); }, Qt::QueuedConnection);
  QObject::connect(
      &tour, &ui::ScreenshotTour::finished, &app,
      [](bool ok) { QCoreApplication::exit(ok ? 0 : 5); }, Qt::QueuedConnection);
  // The simulator moves on by a week when the tour asks.
  tour.set_advance_market([port = demo.port()] {
    // The request is answered before the callback returns, so the UI thread waits for it; only
    // status 200 counts as done.
    const std::string advance =
        "http://market.localhost:" + std::to_string(port) + "/_admin/advance?days=7";
    return web_fetch_attempt(advance, {.method = "POST"}).status == 200;
  });
  // begin comes before start, so that the started signal finds its connection.
  tour.begin(desktop);
  desktop.start();
  tour.picture_splash();
  const int code = QApplication::exec();
  // The list is printed for a failed tour too, with the pictures it did save.
  for (const QString& written : tour.written())
    std::printf("%s\n", qPrintable(written));
  return code;
}
