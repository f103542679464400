// How long the window's UI thread goes without an event-loop turn while the
// program crawls a shop of 1000 offers and then runs a generation over them
// against kestrani-market with no latency: the whole desktop program, started
// as a user starts it (splash, configuration, processor affinity), with a
// timer asking for a turn of the event loop every millisecond and stamping
// each turn (see TurnClock).
//
//   build/release/bench/ui_stall [--probe-ms N] [offers]
//   build/release/bench/ui_stall delete     (only the delete below)
//
// Prints the longest and the 99th-percentile gap between two turns for each
// phase (from the window on the screen, its first paint done), and the most
// processor time the UI thread spent between two turns
// (a wall-clock gap also counts the time the system gave the processor to
// other threads and programs); the last lines are "max_busy_ms: X" and
// "max_stall_ms: X" over the phases. Then the run is made again with the log
// past 20,000 lines and the list at its 1000 rows ("long_log_" figures, counted
// in the maxima too). "window_peak_mb: X" is the program's peak resident memory
// over the crawl and the first run; "cli_peak_mb: X" the same list's run by
// kestrani-cli in a process of its own, and "window_over_cli: X" their ratio.
// "delete_20000_ms: X": how long a select-all delete of 20,000 rows takes from
// the click until the list view is empty (last, so that its rows do not count
// in the peak).
//
// KESTRANI_SMAPS=1 prints to stderr the biggest mappings' resident sizes at
// the start, the crawl's end and the run's end (libraries, fonts, heap, the
// threads' arenas), to take the peak apart; KESTRANI_SMAPS=stop also ends the
// program after the run, for a heap profiler's peak (heaptrack).
#include "core/list_text.h"
#include "shell/endpoints.h"
#include "shell/home_folder.h"
#include "shell/ui/collection_page.h"
#include "shell/ui/desktop_app.h"
#include "shell/ui/item_list_model.h"
#include "shell/ui/main_window.h"
#include "shell/ui/operation_log_view.h"
#include "support/fakes.h"
#include "support/market_process.h"
#include "support/temp_dir.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTimer>
#include <QTreeView>
#include <QWindow>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

using namespace kestrani;

namespace {

double thread_cpu_ms() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// The gaps between turns of a phase, kept as a histogram of 10 µs steps up to
// 100 ms and the longest gap: the program's own memory is measured, and half a
// million turns kept one by one would weigh more than the list.
class Gaps {
public:
  Gaps() : buckets_(kBuckets, 0) {}
  void add(double ms) {
    ++count_;
    longest_ = std::max(longest_, ms);
    ++buckets_[std::min(static_cast<size_t>(ms / kStepMs), kBuckets - 1)];
  }
  size_t size() const { return count_; }
  double longest() const { return longest_; }
  // The gap that share of all turns stay within (1.0: the longest), to 10 µs.
  double percentile(double share) const {
    if (count_ == 0 || share >= 1.0)
      return longest_;
    const auto wanted = static_cast<size_t>(share * static_cast<double>(count_));
    size_t seen = 0;
    for (size_t i = 0; i < kBuckets; ++i) {
      seen += buckets_[i];
      if (seen > wanted)
        return std::min(longest_, static_cast<double>(i + 1) * kStepMs);
    }
    return longest_;
  }

private:
  static constexpr double kStepMs = 0.01;
  static constexpr size_t kBuckets = 10000;
  std::vector<unsigned> buckets_;
  size_t count_ = 0;
  double longest_ = 0;
};

// Gaps between turns of the event loop, in milliseconds: a timer asks for a
// turn every kProbeMs, as a window's own timers and input do, so that the UI
// thread sleeps between its turns like a window's. (A timer of no interval
// would keep the thread always ready to run: the scheduler then treats it as
// a thread that wants the processor all the time, which a window does not,
// and it takes processor time from the workers.)
class TurnClock {
public:
  static constexpr int kProbeMs = 1;

  explicit TurnClock(int probe_ms) {
    timer_.setInterval(probe_ms);
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      const qint64 now = clock_.nsecsElapsed();
      const double cpu = thread_cpu_ms();
      if (last_ >= 0) {
        busy_ = std::max(busy_, cpu - last_cpu_);
        const double gap = static_cast<double>(now - last_) / 1e6;
        if (gap > gaps_.longest())
          longest_at_ = static_cast<double>(now) / 1e9;
        gaps_.add(gap);
      }
      last_cpu_ = cpu;
      last_ = now;
    });
  }
  void start() {
    gaps_ = Gaps();
    last_ = -1;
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
  Gaps stop() {
    timer_.stop();
    return std::move(gaps_);
  }

private:
  QTimer timer_;
  QElapsedTimer clock_;
  qint64 last_ = -1;
  Gaps gaps_;
  double longest_at_ = 0;
  double last_cpu_ = 0;
  double busy_ = 0;
};

// Runs the event loop until done() holds (checked each turn) or 10 minutes pass.
bool run_until(const std::function<bool()>& done) {
  QElapsedTimer limit;
  limit.start();
  QTimer wake;
  wake.start(50);
  while (!done()) {
    if (limit.elapsed() > 600000)
      return false;
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  return true;
}

// 20,000 rows selected with Ctrl+A and deleted with the button, timed from the
// click until the list view shows no row: the time and whether all went.
std::pair<double, bool> delete_20000(ui::MainWindow* window, Session& session) {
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
  const bool deleted = run_until([&] { return list->rowCount() == 0; });
  return {static_cast<double>(delete_clock.nsecsElapsed()) / 1e6, deleted};
}

// The peak resident memory of a running process, from its status file.
double peak_mb_of(const std::string& status_file) {
  std::ifstream status(status_file);
  std::string key;
  while (status >> key) {
    if (key == "VmHWM:") {
      double kilobytes = 0;
      status >> kilobytes;
      return kilobytes / 1024.0;
    }
    status.ignore(1 << 16, '\n');
  }
  return 0;
}

// kestrani-cli generating from list_file into a home of its own against the
// same simulator: its peak resident memory, or 0 when it failed. The peak is
// read while it runs: what wait4() reports for a child also counts the peak
// of the program that started it.
double cli_peak_mb(const std::string& home, const std::string& list_file,
                   const std::string& package) {
  QProcess cli;
  cli.setStandardOutputFile(QProcess::nullDevice());
  cli.start(KESTRANI_CLI_BINARY, {"--home", QString::fromStdString(home), "generate", "--list",
                                  QString::fromStdString(list_file), "--out",
                                  QString::fromStdString(package), "--desc-pictures"});
  if (!cli.waitForStarted())
    return 0;
  const std::string status_file = "/proc/" + std::to_string(cli.processId()) + "/status";
  double peak = 0;
  while (!cli.waitForFinished(5))
    peak = std::max(peak, peak_mb_of(status_file));
  return cli.exitStatus() == QProcess::NormalExit && cli.exitCode() == 0 ? peak : 0;
}

// With KESTRANI_SMAPS set: the biggest mappings' resident sizes now, to
// stderr, so that a peak can be taken apart.
void print_mappings(const char* when) {
  if (!std::getenv("KESTRANI_SMAPS"))
    return;
  std::ifstream smaps("/proc/self/smaps");
  std::map<std::string, long> resident;
  std::string line, name;
  while (std::getline(smaps, line)) {
    if (!line.empty() && std::isxdigit(static_cast<unsigned char>(line[0])) &&
        line.find('-') < 17) {
      const auto slash = line.find('/');
      const auto bracket = line.find('[');
      name = slash != std::string::npos     ? line.substr(slash)
             : bracket != std::string::npos ? line.substr(bracket)
                                            : "(anonymous)";
    } else if (line.rfind("Rss:", 0) == 0) {
      resident[name] += std::atol(line.c_str() + 4);
    }
  }
  std::vector<std::pair<long, std::string>> sorted;
  for (const auto& [mapping, kb] : resident)
    sorted.emplace_back(kb, mapping);
  std::sort(sorted.rbegin(), sorted.rend());
  std::fprintf(stderr, "-- resident at %s\n", when);
  for (size_t i = 0; i < std::min<size_t>(sorted.size(), 14); ++i)
    std::fprintf(stderr, "%8ld kB %s\n", sorted[i].first, sorted[i].second.c_str());
}

} // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  std::vector<std::string> args(argv + 1, argv + argc);
  // --probe-ms 0: the timer of no interval of the bench's first version.
  int probe_ms = TurnClock::kProbeMs;
  if (args.size() >= 2 && args[0] == "--probe-ms") {
    probe_ms = std::max(0, std::atoi(args[1].c_str()));
    args.erase(args.begin(), args.begin() + 2);
  }
  const bool delete_only = !args.empty() && args[0] == "delete";
  const int offers = !args.empty() && !delete_only ? std::max(1, std::atoi(args[0].c_str())) : 1000;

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
  TurnClock turns(probe_ms);

  if (delete_only) {
    const auto [ms, deleted] = delete_20000(window, session);
    std::printf("delete_20000_ms: %.1f%s\n", ms, deleted ? "" : " (not all deleted)");
    return deleted ? 0 : 1;
  }

  // The window's first paint (the first text shaped, its fonts loaded) ends
  // the start, not the crawl: a user clicks in a window already on the screen.
  const double first_paint_cpu = thread_cpu_ms();
  run_until([&] { return window->windowHandle() && window->windowHandle()->isExposed(); });
  QCoreApplication::processEvents();
  const double first_paint_ms = thread_cpu_ms() - first_paint_cpu;

  const double start_peak = peak_mb_of("/proc/self/status");
  print_mappings("the start");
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
  const Gaps crawl_gaps = turns.stop();
  const double crawl_peak = peak_mb_of("/proc/self/status");
  print_mappings("the crawl's end");
  const double crawl_busy = turns.longest_busy();

  // Phase 2: the generation run from its button to its report.
  int reports = 0;
  QObject::connect(window, &ui::MainWindow::reportOpened, [&] { ++reports; });
  session.state().set_download_desc_pictures(true);
  const auto timed_run = [&](double* seconds) {
    const int reports_before = reports;
    QElapsedTimer run_clock;
    run_clock.start();
    turns.start();
    window->collection_page()->start_run();
    const bool ran = run_until([&] { return reports > reports_before; });
    *seconds = static_cast<double>(run_clock.elapsed()) / 1000.0;
    return ran;
  };
  double run_seconds = 0;
  const bool ran = timed_run(&run_seconds);
  const Gaps run_gaps = turns.stop();
  const double run_longest_at = turns.longest_at();
  const double run_busy = turns.longest_busy();
  const double window_peak = peak_mb_of("/proc/self/status");
  print_mappings("the run's end");
  if (const char* smaps = std::getenv("KESTRANI_SMAPS"); smaps && std::string(smaps) == "stop")
    return 0;

  // The command line's run over the same list.
  const std::string list_file = home.file("list.txt");
  const std::string cli_home = home.file("cli-home");
  const bool cli_ready =
      write_list_file(list_file, session.state().rows()) && ensure_home_folder(cli_home) &&
      save_endpoints(Endpoints::for_local_market(market.port()), endpoints_file_path(cli_home));
  const double cli_peak =
      cli_ready ? cli_peak_mb(cli_home, list_file, home.file("cli-package.csv")) : 0;

  // Phase 3: the run again, with the log past 20,000 lines and the list at its
  // 1000 rows.
  {
    std::string lines;
    for (int i = 0; i < 20000; ++i)
      lines += "2026年12月16日9时0分0秒  线程：1  读取成功，成功提取了：  " + std::to_string(i) +
               "  个宝贝\r\n";
    session.state().append_log(lines);
    // The view takes them in before the run starts: the run is timed with a
    // full log, not the log's filling.
    QCoreApplication::processEvents();
    window->collection_page()->log_view()->flush();
    QCoreApplication::processEvents();
  }
  double long_log_seconds = 0;
  const bool ran_again = timed_run(&long_log_seconds);
  const Gaps long_log_gaps = turns.stop();
  const double long_log_busy = turns.longest_busy();

  std::printf("offers: %d (crawled: %s, run reported: %s, run %.1f s)\n", offers,
              crawled ? "yes" : "no", ran ? "yes" : "no", run_seconds);
  std::printf("crawl: %zu turns, longest gap %.1f ms, 99th percentile %.2f ms\n", crawl_gaps.size(),
              crawl_gaps.percentile(1.0), crawl_gaps.percentile(0.99));
  std::printf("run:   %zu turns, longest gap %.1f ms (ending %.2f s into the run), 99th "
              "percentile %.2f ms\n",
              run_gaps.size(), run_gaps.percentile(1.0), run_longest_at, run_gaps.percentile(0.99));
  std::printf("run with a 20,000-line log (%s, %.1f s): %zu turns, longest gap %.1f ms, 99th "
              "percentile %.2f ms\n",
              ran_again ? "reported" : "not reported", long_log_seconds, long_log_gaps.size(),
              long_log_gaps.percentile(1.0), long_log_gaps.percentile(0.99));
  std::printf("longest UI-thread work between two turns: crawl %.1f ms, run %.1f ms, run with the "
              "long log %.1f ms\n",
              crawl_busy, run_busy, long_log_busy);
  std::printf("the window's first paint, before the crawl: %.1f ms of UI-thread work\n",
              first_paint_ms);
  std::printf("peak after the start: %.1f MB, after the crawl: %.1f MB\n", start_peak, crawl_peak);
  std::printf("window_peak_mb: %.1f\n", window_peak);
  std::printf("cli_peak_mb: %.1f%s\n", cli_peak, cli_peak > 0 ? "" : " (the command line failed)");
  std::printf("window_over_cli: %.2f\n", cli_peak > 0 ? window_peak / cli_peak : 0.0);
  const auto [delete_ms, deleted] = delete_20000(window, session);
  std::printf("delete_20000_ms: %.1f%s\n", delete_ms, deleted ? "" : " (not all deleted)");
  std::printf("max_busy_ms: %.1f\n", std::max({crawl_busy, run_busy, long_log_busy}));
  std::printf("max_stall_ms: %.1f\n",
              std::max({crawl_gaps.percentile(1.0), run_gaps.percentile(1.0),
                        long_log_gaps.percentile(1.0)}));
  return crawled && ran && ran_again && deleted && cli_peak > 0 ? 0 : 1;
}
