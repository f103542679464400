// How long "导入列表" takes to bring a list file of 20,000 lines into the
// window: from the button's handler (the file dialog answered at once) until
// the list view 超级列表框1 holds every row and has laid out and painted
// them. The whole desktop program, offscreen, with its workspace in a fresh
// home folder; the list is emptied between runs.
//
//   build/release/bench/list_import [lines] [runs]
//
// Prints each run and, last, "import_<lines>_ms: X", the median.
#include "sample_rows.h"
#include "ui/gui_test_support.h"

#include "core/list_text.h"
#include "shell/ui/collection_page.h"
#include "shell/ui/main_window.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTreeView>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

using namespace kestrani;

namespace {

// Runs the event loop until done() holds (checked each turn) or a minute passes.
bool run_until(const std::function<bool()>& done) {
  QElapsedTimer limit;
  limit.start();
  while (!done()) {
    if (limit.elapsed() > 60000)
      return false;
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  }
  return true;
}

} // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const int lines = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20000;
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;

  test::TempDir home;
  const std::string list_file = home.file("list.txt");
  if (!write_list_file(list_file, bench::sample_rows(lines))) {
    std::fprintf(stderr, "list_import: the list file cannot be written\n");
    return 1;
  }
  test::RecordingMessageSink messages;
  test::FixedListFileDialog dialog{list_file};
  test::RecordingDesktopServices desktop;
  test::StartedApp started = test::start_app({.home_folder = home.file("home"),
                                              .messages = &messages,
                                              .file_dialogs = &dialog,
                                              .desktop = &desktop,
                                              .tray_available = false});
  if (!started.started) {
    std::fprintf(stderr, "list_import: the program did not start\n");
    return 1;
  }
  test::click_navigation_item(started.window, 2); // the page with the list
  ui::CollectionPage* page = started.window->collection_page();
  auto* view = started.window->findChild<QTreeView*>("超级列表框1");
  AppState& state = started.app->session().state();
  const auto shown_rows = [&] { return view->model()->rowCount(); };

  std::vector<double> times;
  for (int run = 0; run < runs; ++run) {
    state.replace_rows({});
    if (!run_until([&] { return shown_rows() == 0; })) {
      std::fprintf(stderr, "list_import: the list was not emptied\n");
      return 1;
    }
    messages.messages.clear();
    QElapsedTimer clock;
    clock.start();
    page->import_list();
    const bool shown = run_until([&] { return shown_rows() == lines; });
    view->viewport()->repaint(); // the rows laid out and the first screen painted
    const double ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    if (!shown || messages.messages.size() != 1 ||
        messages.messages[0].first != "已经成功导入宝贝列表！") {
      std::fprintf(stderr, "list_import: run %d: %d of %d rows shown%s%s\n", run + 1, shown_rows(),
                   lines, messages.messages.empty() ? "" : ", message: ",
                   messages.messages.empty() ? "" : messages.messages[0].first.c_str());
      return 1;
    }
    std::printf("run %d: %.1f ms\n", run + 1, ms);
    times.push_back(ms);
  }
  std::printf("import_%d_ms: %.1f\n", lines, bench::median(times));
  return 0;
}
