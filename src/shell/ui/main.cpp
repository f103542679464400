#include "shell/demo_home.h"
#include "shell/endpoints.h"
#include "shell/home_folder.h"
#include "shell/ui/application_setup.h"
#include "shell/ui/desktop_app.h"
#include "shell/ui/qt_text.h"
#include "shell/ui/quit_signals.h"
#include "shell/ui/single_instance.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QMessageBox>

#include <cstdio>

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
  ui::prepare_application(app);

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
  parser.process(app);
  // After the command line, so that --help (and the manual page made from it)
  // stays in one language.
  if (!ui::install_chinese_translations(app))
    std::fprintf(stderr, "kestrani: Qt's Chinese translations (qtbase_zh_CN.qm) are missing; "
                         "standard dialogs stay in English\n");

  // From here on SIGTERM, SIGINT and SIGHUP end the program the way "确 定"
  // does, once the event loop runs (a signal that comes earlier waits for it).
  ui::QuitSignals quit_signals;

  // With --demo the simulator runs for as long as the program does.
  DemoMarket demo;
  std::string home;
  std::string error;
  if (parser.isSet(demo_option)) {
    if (parser.isSet(home_option))
      return fail("--demo 会建立自己的主文件夹，请不要同时给出 --home。");
    std::string folder;
    if (make_demo_folder("", folder, &error) != DemoFolder::ready || !demo.start(folder, &error))
      return fail("演示无法启动：\n" + error, 5);
    std::printf("demo folder: %s\n", folder.c_str());
    std::fflush(stdout);
    home = demo.home();
  } else {
    home = resolve_home_folder(ui::utf8(parser.value(home_option)));
  }
  if (!ensure_home_folder(home, &error))
    return fail("主文件夹无法使用，程序不能启动：\n" + error);

  // One program per home folder: a second start shows the first one's window.
  ui::SingleInstance instance(ui::qs(home));
  QString claim_error;
  switch (instance.claim(&claim_error)) {
  case ui::SingleInstance::Claim::first:
    break;
  case ui::SingleInstance::Claim::raised_running:
    std::printf("kestrani: already running with the home folder %s; its window was brought to "
                "the front\n",
                home.c_str());
    return 0;
  case ui::SingleInstance::Claim::failed:
    return fail(ui::utf8(claim_error), 3);
  }

  ui::DesktopOptions options;
  options.home_folder = home;
  options.endpoints = load_endpoints(endpoints_file_path(home));
  ui::DesktopApp desktop(options);
  QObject::connect(&instance, &ui::SingleInstance::showRequested, &desktop,
                   &ui::DesktopApp::bring_to_front);
  QObject::connect(&quit_signals, &ui::QuitSignals::quitRequested, &desktop,
                   [&desktop] { desktop.quit(); });
  // A quit asked for while start() still runs (a signal read by its event
  // processing) comes before exec(), when exit() has no loop to end: it is
  // kept and honoured here.
  int early_quit = -1;
  bool looping = false;
  QObject::connect(
      &desktop, &ui::DesktopApp::quitRequested, &app,
      [&early_quit, &looping](int code) {
        if (!looping)
          early_quit = code;
        QCoreApplication::exit(code);
      },
      Qt::QueuedConnection);
  desktop.start();
  QCoreApplication::processEvents(); // a quit queued meanwhile arrives now
  if (early_quit >= 0)
    return early_quit;
  looping = true;
  return QApplication::exec();
}
