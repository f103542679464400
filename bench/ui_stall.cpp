// How long the window's UI thread goes without an event-loop turn while the
// program crawls a shop of 1000 offers and then runs a generation over them
// against kestrani-market with no latency: the whole desktop program, started
// as a user starts it (splash, configuration, processor affinity), with a
// zero-interval timer stamping every turn of the event loop.
//
//   build/release/bench/ui_stall [offers]
//   build/release/bench/ui_stall delete     (only the delete below)
//
// Prints the longest and the 99th-percentile gap between two turns for each
// phase, and the most processor time the UI thread spent between two turns
// (a wall-clock gap also counts the time the system gave the processor to
// other threads and programs); the last lines are "max_busy_ms: X" and
// "max_stall_ms: X" over both phases. Before them, "delete_20000_ms: X": how
// long a select-all delete of 20,000 rows takes from the click until the list
// view is empty.
#include "shell/ui/collection_page.h"
#include "shell/ui/desktop_app.h"
#include "shell/ui/item_list_model.h"
#include "shell/ui/main_window.h"
#include "support/fakes.h"
#include "support/market_process.h"
#include "support/temp_dir.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QTreeView>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

using namespace kestrani;

namespace {

double thread_cpu_ms() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// Gaps between turns of the event loop, in milliseconds.
class TurnClock {
public:
  TurnClock() {
    timer_.setInterval(0);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      const qint64 now = clock_.nsecsElapsed();
      const double cpu = thread_cpu_ms();
      if (last_ >= 0)
        busy_ = std::max(busy_, cpu - last_cpu_);
      last_cpu_ = cpu;
      if (last_ >= 0) {
        gaps_.push_back(static_cast<double>(now - last_) / 1e6);
        if (gaps_.back() > longest_)
          longest_ = gaps_.back(), longest_at_ = static_cast<double>(now) / 1e9;
      }
      last_ = now;
    });
  }
  void start() {
    gaps_.clear();
    last_ = -1;
    longest_ = 0;
    longest_at_ = 0;
    busy_ = 0;
    clock_.start();
    timer_.start();
  }
  // The most processor time the UI thread spent between two turns: what our
  // own code held it for, whatever else the machine was doing.
  double longest_busy() const { return busy_; }
  // When the longest gap ended, in seconds from start().
  double longest_at() const { return longest_at_; }
  std::vector<double> stop() {
    timer_.stop();
    return gaps_;
  }

private:
  QTimer timer_;
  QElapsedTimer clock_;
  qint64 last_ = -1;
  std::vector<double> gaps_;
  double longest_ = 0;
  double longest_at_ = 0;
  double last_cpu_ = 0;
  double busy_ = 0;
};

double percentile(std::vector<double> values, double share) {
  if (values.empty())
    return 0;
  std::sort(values.begin(), values.end());
  return values[static_cast<size_t>(share * static_cast<double>(values.size() - 1))];
}

// Runs the event loop until done() holds (checked each turn) or 10 minutes pass.
bool run_until(const std::function<bool()>& done) {
  QElapsedTimer limit;
  limit.start();
  while (!done()) {
    if (limit.elapsed() > 600000)
      return false;
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  }
  return true;
}

} // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const bool delete_only = argc > 1 && std::string(argv[1]) == "delete";
  const int offers = argc > 1 && !delete_only ? std::max(1, std::atoi(argv[1])) : 1000;

  test::MarketProcess market({"--shops", "1", "--offers-per-shop", std::to_string(offers)});
  if (!market.running()) {
    std::fprintf(stderr, "ui_stall: kestrani-market did not start\n");
    return 1;
  }
  test::TempDir home;
  test::RecordingMessageSink messages;
  ui::DesktopOptions options{.home_folder = home.path(),
                             .endpoints = Endpoints::for_local_market(market.port()),
                             .messages = &messages,
                             .tray_available = false};
  ui::DesktopApp desktop(options);
  bool started = false;
  QObject::connect(&desktop, &ui::DesktopApp::started, [&] { started = true; });
  desktop.start();
  if (!run_until([&] { return started; })) {
    std::fprintf(stderr, "ui_stall: the program did not start\n");
    return 1;
  }
  Session& session = desktop.session();
  ui::MainWindow* window = desktop.window();
  TurnClock turns;

  // Phase 0: 20,000 rows selected with Ctrl+A and deleted with the button,
  // timed from the click until the list view shows no row.
  constexpr int kDeleteRows = 20000;
  {
    std::vector<ItemRow> rows;
    for (int i = 0; i < kDeleteRows; ++i)
      rows.push_back({"宝贝 " + std::to_string(i % 7000), "1.00",
                      "http://detail.localhost/offer/" + std::to_string(i) + ".html",
                      std::to_string(600000000000LL + i)});
    session.state().replace_rows(std::move(rows));
  }
  ui::ItemListModel* list = window->collection_page()->item_model();
  run_until([&] { return list->rowCount() == kDeleteRows; });
  auto* view = window->findChild<QTreeView*>("超级列表框1");
  view->selectAll();
  QElapsedTimer delete_clock;
  delete_clock.start();
  window->collection_page()->delete_selected();
  const double click_ms = static_cast<double>(delete_clock.nsecsElapsed()) / 1e6;
  const bool deleted = run_until([&] { return list->rowCount() == 0; });
  const double delete_ms = static_cast<double>(delete_clock.nsecsElapsed()) / 1e6;
  if (delete_only) {
    std::printf("delete handler: %.1f ms, then the list view: %.1f ms\n", click_ms,
                delete_ms - click_ms);
    std::printf("delete_20000_ms: %.1f%s\n", delete_ms, deleted ? "" : " (not all deleted)");
    return deleted ? 0 : 1;
  }

  // Phase 1: the whole shop crawled through the address box.
  window->navigate(4);
  window->model().address_box().set_text(market.host_url("putong.shop.localhost") + "/");
  turns.start();
  window->collection_page()->add_to_list();
  const bool crawled = run_until([&] {
    return session.state().row_count() == static_cast<size_t>(offers) &&
           session.crawls().running_crawls() == 0 &&
           window->collection_page()->intakes_running() == 0;
  });
  const std::vector<double> crawl_gaps = turns.stop();
  const double crawl_busy = turns.longest_busy();

  // Phase 2: the generation run from its button to its report.
  bool reported = false;
  QObject::connect(&desktop, &ui::DesktopApp::reportOpened, [&] { reported = true; });
  session.state().set_download_desc_pictures(true);
  QElapsedTimer run_clock;
  run_clock.start();
  turns.start();
  window->collection_page()->start_run();
  const bool ran = run_until([&] { return reported; });
  const std::vector<double> run_gaps = turns.stop();
  const double run_longest_at = turns.longest_at();
  const double run_busy = turns.longest_busy();
  const double run_seconds = static_cast<double>(run_clock.elapsed()) / 1000.0;

  std::printf("offers: %d (crawled: %s, run reported: %s, run %.1f s)\n", offers,
              crawled ? "yes" : "no", ran ? "yes" : "no", run_seconds);
  std::printf("crawl: %zu turns, longest gap %.1f ms, 99th percentile %.2f ms\n", crawl_gaps.size(),
              percentile(crawl_gaps, 1.0), percentile(crawl_gaps, 0.99));
  std::printf("run:   %zu turns, longest gap %.1f ms (ending %.2f s into the run), 99th "
              "percentile %.2f ms\n",
              run_gaps.size(), percentile(run_gaps, 1.0), run_longest_at,
              percentile(run_gaps, 0.99));
  std::printf("longest UI-thread work between two turns: crawl %.1f ms, run %.1f ms\n", crawl_busy,
              run_busy);
  std::printf("delete_20000_ms: %.1f%s\n", delete_ms, deleted ? "" : " (not all deleted)");
  std::printf("max_busy_ms: %.1f\n", std::max(crawl_busy, run_busy));
  std::printf("max_stall_ms: %.1f\n",
              std::max(percentile(crawl_gaps, 1.0), percentile(run_gaps, 1.0)));
  return crawled && ran && deleted ? 0 : 1;
}
