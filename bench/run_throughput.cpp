// run_throughput: items per second of a generation run against kestrani-market
// at 50 ms latency, on offers of 5 main and 8 description pictures, in the
// one-at-a-time configuration (one transfer at a time per worker, a new
// connection for every request) and as shipped, both in this process run; then
// CPU per item (the median of three runs) and peak resident memory of a
// 1000-item run at no latency.
//
// Then a run with every host paced at the default rate (offers without
// pictures), against the slower of the pacing and the two-round-trip limit.
// The generation runs above are not paced (the gateway's and the picture
// hosts' default).
//
// --trim-every-ms N gives every page the allocator holds but does not use
// back to the system every N ms during the runs (malloc_trim(0) on a thread of
// its own, as the window's memory timer once did while a run went on), to see
// what that costs the transfer code, which keeps its body buffers' pages on
// purpose.
//
// Every run keeps its items in a workspace, as the programs do, and the crawl
// keeps the list there: workspace_commit_ms_per_item is the time the workers
// spent committing their items, workspace_list_commit_ms the time the crawl of
// the 1000 offers spent committing the list.
//
// The last ten lines are one figure each, for scripts.
#include "collection/address_box.h"
#include "collection/address_intake.h"
#include "collection/collection_context.h"
#include "collection/crawler.h"
#include "core/app_state.h"
#include "core/message_sink.h"
#include "generation/generation_runner.h"
#include "market_credentials.h"
#include "support/fakes.h"
#include "support/market_process.h"
#include "support/temp_dir.h"
#include "web/host_pacer.h"
#include "workspace/list_keeper.h"
#include "workspace/workspace.h"

#include <string_view>

#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kestrani {
namespace {

using namespace std::chrono_literals;

constexpr int kWorkers = 5;
constexpr int kLatencyMs = 50;
constexpr int kItems = 200;
constexpr int kBigItems = 1000;
constexpr int kCpuRuns = 3;
constexpr int kPacedItems = 80;

double seconds_of(const timeval& t) {
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

double user_seconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return seconds_of(usage.ru_utime);
}

double system_seconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return seconds_of(usage.ru_stime);
}

double peak_megabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024.0; // kilobytes on Linux
}

// malloc_trim(0) every period while the object lives (no thread for 0).
class Trimmer {
public:
  explicit Trimmer(int period_ms) {
    if (period_ms <= 0)
      return;
    thread_ = std::thread([this, period_ms] {
      std::unique_lock lock(mutex_);
      while (
          !stop_cv_.wait_for(lock, std::chrono::milliseconds(period_ms), [this] { return stop_; }))
        malloc_trim(0);
    });
  }
  ~Trimmer() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    stop_cv_.notify_all();
    if (thread_.joinable())
      thread_.join();
  }

private:
  std::mutex mutex_;
  std::condition_variable stop_cv_;
  bool stop_ = false;
  std::thread thread_;
};

int trim_every_ms = 0;
bool journal_items = true;

// The workspace's journal, timed.
class TimedJournal final : public RunJournal {
public:
  explicit TimedJournal(Workspace& workspace) : journal_(workspace) {}
  void run_started(const RunStart& start) override { journal_.run_started(start); }
  void item_finished(const FinishedItem& item) override {
    const auto started = std::chrono::steady_clock::now();
    journal_.item_finished(item);
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started)
            .count();
    std::lock_guard lock(mutex_);
    ms_ += ms;
    ++items_;
  }
  void run_finished(const std::string& package, const RunReport& report) override {
    journal_.run_finished(package, report);
  }
  double ms_per_item() const {
    std::lock_guard lock(mutex_);
    return items_ > 0 ? ms_ / items_ : 0;
  }

private:
  WorkspaceJournal journal_;
  mutable std::mutex mutex_;
  double ms_ = 0;
  int items_ = 0;
};

// A simulator with one shop of the given size, and its offers collected.
struct Bench {
  std::unique_ptr<test::MarketProcess> market;
  test::TempDir home;
  Workspace workspace;
  AppState state;
  std::vector<ItemRow> rows;
  double list_commit_ms = 0;
  int list_commits = 0;
  double commit_ms_per_item = 0;

  bool start(std::vector<std::string> args, int offers) {
    args.insert(args.end(), {"--shops", "1", "--offers-per-shop", std::to_string(offers),
                             "--key-head", "0", "--secret-head", "0"});
    market = std::make_unique<test::MarketProcess>(args);
    if (!market->running())
      return false;
    state.set_credentials(test::market_credentials(*market));
    if (state.credentials().empty() || !workspace.open(home.file("workspace.sqlite")))
      return false;
    // The whole shop, crawled as the collection page does.
    CollectionHosts hosts;
    hosts.offer_detail_host = market->host_port("detail.localhost");
    hosts.tmall_detail_host = market->host_port("detail.tmall.localhost");
    hosts.taobao_item_host = market->host_port("item.taobao.localhost");
    {
      ListKeeper keeper(state, workspace);
      CrawlJobs crawls(CollectionContext{state, system_clock(), hosts, {}});
      AddressBox box(state);
      box.enter_mode(collection_mode::kShop);
      box.set_text(market->host_url("putong.shop.localhost") + "/");
      add_to_list(box, crawls);
      crawls.wait_all();
      keeper.flush();
      list_commit_ms = keeper.commit_milliseconds();
      list_commits = keeper.commits();
    }
    rows = state.rows();
    return static_cast<int>(rows.size()) == offers;
  }

  // One generation over the collected rows; items per second, or 0 when the
  // run did not finish with every item done.
  double run(bool one_at_a_time, double* user = nullptr, double* system = nullptr) {
    test::TempDir out;
    state.replace_rows(rows);
    state.set_package_type(5);
    state.set_download_desc_pictures(true);
    state.set_taobao_space_only(false);
    state.set_desc_picture_failure_mode(3);
    state.choose_save_path(out.file("bench.csv"));
    RunControls controls;
    test::RecordingMessageSink messages;
    GenerationSettings settings{market->host_port("gw.localhost"), out.path()};
    settings.one_at_a_time = one_at_a_time;
    TimedJournal journal(workspace);
    GenerationRunner runner(state, controls, messages, settings);
    const Trimmer trimmer(trim_every_ms);
    if (journal_items)
      runner.set_journal(&journal);
    const double user_before = user_seconds();
    const double system_before = system_seconds();
    const auto started = std::chrono::steady_clock::now();
    if (!runner.start_generation() || !runner.wait_until_ended(3600s))
      return 0;
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    if (user)
      *user = user_seconds() - user_before;
    if (system)
      *system = system_seconds() - system_before;
    commit_ms_per_item = journal.ms_per_item();
    const auto run = runner.last_run();
    if (!run || run->succeeded() != static_cast<int>(rows.size()))
      return 0;
    return static_cast<double>(rows.size()) / seconds;
  }
};

// The runs at no latency: the slowest run's items per second (0 when one
// failed) and the median CPU seconds of the runs. The CPU time of one run
// varies by a quarter from run to run on a shared machine; the median of three
// is steadier than any one of them.
double run_without_latency(double* cpu, double* list_commit_ms) {
  Bench fast;
  if (!fast.start({"--latency-ms", "0"}, kBigItems)) {
    std::fprintf(stderr, "run_throughput: the simulator or the collection failed\n");
    return 0;
  }
  *list_commit_ms = fast.list_commit_ms;
  std::printf("crawl of %d offers: %d list commits, %.2f ms in all\n", kBigItems, fast.list_commits,
              fast.list_commit_ms);
  std::vector<double> cpu_seconds;
  double slowest = 0;
  for (int run = 0; run < kCpuRuns; ++run) {
    double user = 0;
    double system = 0;
    const double big = fast.run(false, &user, &system);
    std::printf("%d offers (the default catalogue's pictures) at no latency, run %d: "
                "%.1f items/s, %.2f s user + %.2f s system, %.3f ms of commits per item\n",
                kBigItems, run + 1, big, user, system, fast.commit_ms_per_item);
    if (big <= 0)
      return 0;
    slowest = run == 0 ? big : std::min(slowest, big);
    cpu_seconds.push_back(user + system);
  }
  std::sort(cpu_seconds.begin(), cpu_seconds.end());
  *cpu = cpu_seconds[cpu_seconds.size() / 2];
  return slowest;
}

int run_bench(bool cpu_only) {
  double cpu = 0;
  double list_commit_ms = 0;
  if (cpu_only) {
    const double big = run_without_latency(&cpu, &list_commit_ms);
    std::printf("cpu_ms_per_item: %.3f\n", cpu * 1000.0 / kBigItems);
    std::printf("peak_mb: %.1f\n", peak_megabytes());
    return big > 0 ? 0 : 1;
  }
  Bench slow;
  if (!slow.start({"--latency-ms", std::to_string(kLatencyMs), "--main-pictures", "5",
                   "--desc-pictures", "8"},
                  kItems)) {
    std::fprintf(stderr, "run_throughput: the simulator or the collection failed\n");
    return 1;
  }
  std::printf("%d offers of 5 main and 8 description pictures at %d ms latency, %d workers\n",
              kItems, kLatencyMs, kWorkers);
  const double one_at_a_time = slow.run(true);
  std::printf("one at a time: %.1f items/s\n", one_at_a_time);
  const double shipped = slow.run(false);
  const double commit_ms_per_item = slow.commit_ms_per_item;
  std::printf("shipped:       %.1f items/s\n", shipped);
  const double limit = kWorkers / (2.0 * kLatencyMs / 1000.0);
  std::printf("two-round-trip limit: %.1f items/s\n", limit);
  slow.market.reset();

  // Paced: every host at the default rate, as with MaxRequestsPerSecondPerHost
  // set to it, on offers without pictures, so that the gateway's one request
  // an item is what the pacing holds back.
  double paced = 0;
  {
    Bench plain;
    if (!plain.start({"--latency-ms", std::to_string(kLatencyMs), "--main-pictures", "0",
                      "--desc-pictures", "0"},
                     kPacedItems)) {
      std::fprintf(stderr, "run_throughput: the simulator or the collection failed\n");
      return 1;
    }
    transfer_pacer().set_rate(kDefaultPageRate);
    paced = plain.run(false);
    transfer_pacer().set_rate(0);
  }
  const double paced_limit = std::min<double>(kDefaultPageRate, limit);
  std::printf("%d offers without pictures, %d requests/s to each host: %.2f items/s "
              "(paced limit %.1f items/s)\n",
              kPacedItems, kDefaultPageRate, paced, paced_limit);

  const double big = run_without_latency(&cpu, &list_commit_ms);

  std::printf("items_per_s_one_at_a_time: %.2f\n", one_at_a_time);
  std::printf("items_per_s: %.2f\n", shipped);
  std::printf("ratio: %.2f\n", one_at_a_time > 0 ? shipped / one_at_a_time : 0.0);
  std::printf("share_of_limit: %.2f\n", shipped / limit);
  std::printf("items_per_s_paced: %.2f\n", paced);
  std::printf("share_of_paced_limit: %.2f\n", paced / paced_limit);
  std::printf("cpu_ms_per_item: %.3f\n", cpu * 1000.0 / kBigItems);
  std::printf("peak_mb: %.1f\n", peak_megabytes());
  std::printf("workspace_commit_ms_per_item: %.3f\n", commit_ms_per_item);
  std::printf("workspace_list_commit_ms: %.2f\n", list_commit_ms);
  return one_at_a_time > 0 && shipped > 0 && paced > 0 && big > 0 ? 0 : 1;
}

} // namespace
} // namespace kestrani

// --cpu-only: only the run at no latency (for profiling the engine's own work).
// --trim-every-ms N: see the top of the file.
// --no-journal: the runs keep no item in the workspace (to tell its cost).
int main(int argc, char** argv) {
  bool cpu_only = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--cpu-only") {
      cpu_only = true;
    } else if (arg == "--no-journal") {
      kestrani::journal_items = false;
    } else if (arg == "--trim-every-ms" && i + 1 < argc && std::atoi(argv[i + 1]) > 0) {
      kestrani::trim_every_ms = std::atoi(argv[++i]);
    } else {
      std::fprintf(stderr,
                   "usage: run_throughput [--cpu-only] [--no-journal] [--trim-every-ms N]\n");
      return 2;
    }
  }
  if (kestrani::trim_every_ms > 0)
    std::printf("malloc_trim(0) every %d ms during the runs\n", kestrani::trim_every_ms);
  return kestrani::run_bench(cpu_only);
}
