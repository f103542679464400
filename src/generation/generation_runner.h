#pragma once

#include "core/app_state.h"
#include "core/clock.h"
#include "core/message_sink.h"
#include "generation/completion_report.h"
#include "generation/generation_fetch.h"
#include "generation/generation_run.h"
#include "generation/picture_folder.h"
#include "generation/run_controls.h"
#include "generation/run_journal.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kestrani {

struct WorkerContext;

// The log line of a stopped run, once its last worker has left: how many of
// its items were done.
std::string stopped_run_line(int done, int total);

// What a run needs from the caller besides the shared state.
struct GenerationSettings {
  std::string api_gateway_host; // host[:port] of the open-API gateway
  std::string home_folder;      // receives a package that cannot be written at its path
  // Each worker makes one request at a time, each on a new connection, every
  // picture when its step needs it: the design before connections were kept and
  // an item's pictures fetched together. Only for measuring the difference.
  bool one_at_a_time = false;
  // Where the workers' requests go; the web when null. Must outlive the runner.
  GenerationFetch* fetch = nullptr;
};

// Starts, pauses and stops generation runs over the item list: the three button
// handlers, the five workers and the end of a run. The button handlers are
// called from one thread (the UI thread, or the command line's); they never
// wait for a worker. At most one run goes on at a time.
//
// Destroying the runner stops a run that still goes on and joins every worker.
class GenerationRunner {
public:
  // Called by the run's last worker, on its thread, once the package file has
  // been written (or could not be): the window opens the report from it, the
  // command line prints it. It must not wait for the run to end (it is part of
  // the run) and must not call the button handlers.
  using ReportObserver = std::function<void(const RunReport&)>;

  static constexpr int kMaxItems = 1000;

  GenerationRunner(AppState& state, RunControls& controls, MessageSink& messages,
                   GenerationSettings settings, const Clock& clock = system_clock());
  ~GenerationRunner();
  GenerationRunner(const GenerationRunner&) = delete;
  GenerationRunner& operator=(const GenerationRunner&) = delete;

  void set_report_observer(ReportObserver observer);
  // The listing rules of the runs started from now on; null (the default):
  // prices and titles are written as the offers give them.
  void set_listing_rules(std::shared_ptr<const ListingRules> rules);
  // Where runs tell of their items (may be null: nothing keeps them). Set
  // before a run starts; it must outlive the runner's runs.
  void set_journal(RunJournal* journal);
  // Tells whether an offer went into a package before: with the live setting
  // "skip generated" on, those rows are left out of a new run.
  void set_generated_before(std::function<bool(const std::string& offer_id)> generated_before);

  // Click on `开始`. Checks the list, the save path and the picture folder
  // (creating it; telling the user through the message sink what is wrong),
  // removes the rows without an offer id and starts the five workers. True when
  // a run started; false (nothing started) otherwise.
  //
  // With resume, the run takes up an earlier one that was cut short: its items
  // are resume's, not the list's, and its finished items are not fetched again.
  bool start_generation(const ResumePoint* resume = nullptr);
  // Click on `暂停按钮`: closes or opens the current run's pause gate by the
  // button's caption, and flips the caption.
  void toggle_pause();
  // Click on `停止按钮`: the current run's workers end at their next check point,
  // and transfers in flight are aborted. The run writes nothing.
  void stop_generation();

  // Why the run paused itself and when it goes on ("接口调用已达上限，HH:MM:SS
  // 自动继续"); "" when it did not.
  std::string pause_notice() const { return controls_.state().notice; }
  // Whether a run goes on (started and neither finished nor stopped).
  bool running() const;
  // The run started last, also after it ended; null before the first.
  std::shared_ptr<const GenerationRun> last_run() const;

  // Waits until every worker of every run has ended (a finished run's last
  // worker has written its file and reported), then joins them. False when the
  // deadline passed first; the workers are then left running.
  bool wait_until_ended(std::chrono::milliseconds deadline);
  void wait_until_ended();

private:
  struct WorkerThread {
    std::thread thread;
    std::shared_ptr<bool> ended; // guarded by mutex_
  };
  // Joins its threads when it goes, whichever way the function holding it returns.
  struct JoinOnExit {
    std::vector<WorkerThread> threads;
    JoinOnExit() = default;
    JoinOnExit(const JoinOnExit&) = delete;
    JoinOnExit& operator=(const JoinOnExit&) = delete;
    ~JoinOnExit();
  };

  void generation_worker(const std::shared_ptr<GenerationRun>& run, int worker_number);
  // Every credential is at its call limit: pauses the run for wait (log line,
  // pause caption and status notice) and waits at its gate.
  bool pause_for_call_limit(GenerationRun& run, std::chrono::seconds wait);
  // The gate of a run paused for the call limit opened by itself.
  void call_limit_over(GenerationRun& run);
  void finish_run(GenerationRun& run, const WorkerContext& worker);
  void write_package(GenerationRun& run);
  // Writes the rows of the items without a package row beside the package, in
  // the list-file format, and logs where.
  void write_failed_list(GenerationRun& run);
  // Checks the written package when the run's rules ask for it, and logs the outcome.
  void check_package(GenerationRun& run);
  void worker_ended(const std::shared_ptr<bool>& ended);
  // Takes the threads of ended workers out of threads_ (under mutex_).
  std::vector<WorkerThread> take_ended_threads();
  void log(std::string_view message) const;

  AppState& state_;
  RunControls& controls_;
  MessageSink& messages_;
  const GenerationSettings settings_;
  const Clock& clock_;

  // Held around every change of the run buttons, never while calling out
  // under mutex_: the buttons' observers may ask the runner anything.
  std::mutex controls_order_;
  mutable std::mutex mutex_;
  std::condition_variable workers_ended_;
  ReportObserver report_observer_;
  std::shared_ptr<const ListingRules> rules_;
  RunJournal* journal_ = nullptr;
  std::function<bool(const std::string&)> generated_before_;
  std::shared_ptr<GenerationRun> active_; // the run that goes on, if any
  std::shared_ptr<GenerationRun> last_run_;
  bool finishing_ = false; // the active run's last worker is writing its file
  std::vector<WorkerThread> threads_;
  int live_workers_ = 0;
};

} // namespace kestrani
