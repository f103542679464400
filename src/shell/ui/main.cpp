#include "shell/demo_home.h"
#include "shell/endpoints.h"
#include "shell/home_folder.h"
#include "shell/ui/desktop_app.h"
#include "shell/ui/qt_text.h"
#include "shell/ui/screenshot_tour.h"
#include "web/web_fetch_com.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QFont>
#include <QMessageBox>

#include <cstdio>
#include <memory>

using namespace kestrani;

namespace {

// The program cannot start: says why on standard error and in a message box.
int fail(const std::string& error, int code = 2) {
  std::fprintf(stderr, "kestrani: %s\n", error.c_str());
  QMessageBox::critical(nullptr, "Kestrani", ui::qs(error));
  return code;
}

} // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("kestrani");
  QApplication::setApplicationVersion("2.02");
  QGuiApplication::setDesktopFileName("kestrani"); // the desktop entry, for window matching
  QApplication::setQuitOnLastWindowClosed(false);  // closing the window only hides it
  QApplication::setWindowIcon(QIcon(":/images/app_icon_256.png"));
  QFont font = QApplication::font();
  font.setFamilies({"Noto Sans CJK SC", "Noto Sans SC", "WenQuanYi Micro Hei"});
  font.setPixelSize(12);
  QApplication::setFont(font);

  QCommandLineParser parser;
  parser.setApplicationDescription("Kestrani: collects wholesale offers and writes listing "
                                   "packages with their pictures.");
  parser.addHelpOption();
  parser.addVersionOption();
  QCommandLineOption home_option("home", "Home folder (settings, endpoints, packages).", "DIR");
  parser.addOption(home_option);
  QCommandLineOption demo_option(
      "demo", "Start the marketplace simulator on a free loopback port with a fresh home folder "
              "(in a new demo-<date>-<time> folder here) and open the window against it.");
  parser.addOption(demo_option);
  QCommandLineOption screenshots_option(
      "screenshots", "Save a picture of every window into DIR, then end.", "DIR");
  parser.addOption(screenshots_option);
  parser.process(app);

  // With --demo the simulator runs for as long as the program does.
  DemoMarket demo;
  std::string home;
  std::string error;
  if (parser.isSet(demo_option)) {
    if (parser.isSet(home_option))
      return fail("--demo makes its own home folder; leave out --home");
    std::string folder;
    if (make_demo_folder("", folder, &error) != DemoFolder::ready || !demo.start(folder, &error))
      return fail(error, 5);
    std::printf("demo folder: %s\n", folder.c_str());
    std::fflush(stdout);
    home = demo.home();
  } else {
    home = resolve_home_folder(ui::utf8(parser.value(home_option)));
  }
  if (!ensure_home_folder(home, &error))
    return fail(error);

  ui::DesktopOptions options;
  options.home_folder = home;
  options.endpoints = load_endpoints(endpoints_file_path(home));
  std::unique_ptr<ui::ScreenshotTour> tour;
  if (parser.isSet(screenshots_option)) {
    tour = std::make_unique<ui::ScreenshotTour>(parser.value(screenshots_option),
                                                demo.running() ? demo_shop_address(demo.port())
                                                               : std::string());
    options.fetch_config = tour->picture_splash_during(
        [](std::string_view address) { return web_fetch_com(address); });
  }
  ui::DesktopApp desktop(options);
  QObject::connect(
      &desktop, &ui::DesktopApp::quitRequested, &app,
      [](int code) { QCoreApplication::exit(code); }, Qt::QueuedConnection);
  if (tour) {
    QObject::connect(
        tour.get(), &ui::ScreenshotTour::finished, &app,
        [](bool ok) { QCoreApplication::exit(ok ? 0 : 5); }, Qt::QueuedConnection);
    tour->begin(desktop);
  }
  desktop.start();
  return QApplication::exec();
}
