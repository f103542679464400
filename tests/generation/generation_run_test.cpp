/*
 * Checks the state that the workers of one generation run share, then the run's button states and
 * the texts and placement of its completion report. The tests call GenerationRun directly, with no
 * requests and no package: plain threads or repeated calls play the workers that pass the gate,
 * claim items, count themselves finished and leave. A gate test closes the gate first, lets its
 * threads reach it, then opens it by time, resume or stop and looks at what pass_gate returned.
 * Threads capture the run by reference, so they are joined before it goes out of scope.
 */
#include "generation/generation_run.h"

#include "generation/completion_report.h"
#include "generation/run_controls.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace kestrani {
namespace {

TEST(GenerationRun, AGateClosedUntilATimeOpensByItselfOrByTheUser) {
  using Clock = std::chrono::steady_clock;
  {
    // Opens by itself: every waiting worker passes, the observer hears once.
    GenerationRun run(3, 5, "");
    std::atomic<int> reopened{0};
    run.set_reopen_observer([&] { ++reopened; });
    const auto until = Clock::now() + std::chrono::milliseconds(300);
    ASSERT_TRUE(run.pause_until(until));
    // The refused call must also leave the first time in place: reopens_at still gives the
    // original time, not the one an hour later.
    EXPECT_FALSE(run.pause_until(until + std::chrono::hours(1))); // already closed
    EXPECT_TRUE(run.paused());
    EXPECT_EQ(run.reopens_at(), until);
    std::vector<std::thread> workers;
    std::atomic<int> passed{0};
    for (int i = 0; i < 3; ++i)
      workers.emplace_back([&] {
        // The clock is read after pass_gate returns, so a gate that opened early leaves the count
        // below 3.
        if (run.pass_gate() && Clock::now() >= until)
          ++passed;
      });
    for (std::thread& worker : workers)
      worker.join();
    EXPECT_EQ(passed.load(), 3);
    EXPECT_EQ(reopened.load(), 1);
    EXPECT_FALSE(run.paused());
    EXPECT_FALSE(run.reopens_at().has_value());
  }
  {
    // "继续" before the time: the gate opens now, no self-opening is heard.
    GenerationRun run(3, 5, "");
    std::atomic<int> reopened{0};
    run.set_reopen_observer([&] { ++reopened; });
    ASSERT_TRUE(run.pause_until(Clock::now() + std::chrono::hours(1)));
    std::thread worker([&] { EXPECT_TRUE(run.pass_gate()); });
    // Resuming before the worker has reached the gate would let it walk through an open one, and
    // the test would show nothing about releasing a waiting worker.
    while (run.waiting_at_gate() == 0)
      std::this_thread::yield();
    run.resume();
    worker.join();
    EXPECT_EQ(reopened.load(), 0);
  }
  {
    // A gate the user closed stays closed; a stop opens every gate.
    GenerationRun run(3, 5, "");
    run.pause();
    // Even a time already reached is refused, and no reopening time is recorded, so a pause by
    // hand does not turn into a timed one.
    EXPECT_FALSE(run.pause_until(Clock::now()));
    EXPECT_FALSE(run.reopens_at().has_value());
    std::thread worker([&] { EXPECT_FALSE(run.pass_gate()); });
    while (run.waiting_at_gate() == 0)
      std::this_thread::yield();
    run.stop();
    worker.join();
    // A stopped run cannot be closed again; otherwise a worker arriving late could be held for an
    // hour.
    EXPECT_FALSE(run.pause_until(Clock::now() + std::chrono::hours(1)));
  }
}

TEST(GenerationRun, ClaimsHandOutEveryItemOnceAcrossThreads) {
  // No items, fewer items than workers, and far more than workers, in a number that five does not
  // divide.
  for (int total : {0, 1, 3, 997}) {
    GenerationRun run(total, 5, "");
    std::vector<std::vector<int>> taken(GenerationRun::kWorkerCount);
    std::vector<std::thread> threads;
    // Each thread writes to its own vector, so no lock is needed; the outer vector has its full
    // size beforehand, which keeps the references valid.
    for (size_t t = 0; t < taken.size(); ++t)
      threads.emplace_back([&run, &mine = taken[t]] {
        // Item numbers start at 1, which leaves 0 free to mean that nothing is left and to end the
        // loop.
        while (int item = run.claim())
          mine.push_back(item);
      });
    for (std::thread& thread : threads)
      thread.join();
    std::vector<int> all;
    for (const auto& mine : taken)
      all.insert(all.end(), mine.begin(), mine.end());
    std::sort(all.begin(), all.end());
    // For a total of 3 this is 1, 2, 3. An item handed out twice or skipped makes the sorted
    // claims differ.
    std::vector<int> expected(static_cast<size_t>(total));
    for (int i = 0; i < total; ++i)
      expected[static_cast<size_t>(i)] = i + 1;
    EXPECT_EQ(all, expected) << "total " << total;
    // Each thread has made one claim past the end by now; those must not push the count above the
    // total.
    EXPECT_EQ(run.claimed(), total);
    EXPECT_EQ(run.claim(), 0);
  }
}

TEST(GenerationRun, OnlyTheFifthFinishedWorkerIsTheLast) {
  // With no items at all, the count of finished workers still decides who is last.
  GenerationRun run(0, 5, "");
  for (int i = 1; i < GenerationRun::kWorkerCount; ++i)
    EXPECT_FALSE(run.count_finished_worker());
  EXPECT_TRUE(run.count_finished_worker());
}

TEST(GenerationRun, PausedGateHoldsWorkersUntilResumed) {
  GenerationRun run(1, 5, "");
  run.pause();
  std::atomic<int> passed{0};
  std::thread worker([&] {
    if (run.pass_gate())
      ++passed;
  });
  // Once the worker waits at the gate it cannot pass while paused; it is
  // released by resume alone.
  const bool waiting = test::wait_until([&] { return run.waiting_at_gate() == 1; });
  // Not an ASSERT: returning here would destroy a thread that is still joinable, which terminates
  // the program. The test goes on to resume and join.
  EXPECT_TRUE(waiting);
  EXPECT_TRUE(run.paused());
  EXPECT_EQ(passed.load(), 0);
  EXPECT_EQ(run.waiting_at_gate(), 1);
  run.resume();
  worker.join();
  EXPECT_EQ(passed.load(), 1);
}

TEST(GenerationRun, WorkingTimeHoldsWhilePausedAndEndsAtTheStop) {
  using Clock = GenerationRun::Clock;
  GenerationRun run(4, 5, "");
  const Clock::time_point now = Clock::now();
  EXPECT_GT(run.working_time(now + std::chrono::hours(1)), std::chrono::minutes(59));
  run.pause();
  // The time passed in lies before the pause, yet the answers for one and two hours later must
  // equal this one: while paused, the argument makes no difference.
  const Clock::duration at_pause = run.working_time(now);
  // However late it is asked, a paused run has worked as long as at its pause.
  EXPECT_EQ(run.working_time(now + std::chrono::hours(1)), at_pause);
  EXPECT_EQ(run.working_time(now + std::chrono::hours(2)), at_pause);
  run.resume();
  // After the pause the clock goes on.
  EXPECT_GT(run.working_time(now + std::chrono::hours(1)), std::chrono::minutes(59));
  run.stop();
  const Clock::duration at_stop = run.working_time();
  EXPECT_EQ(run.working_time(Clock::now() + std::chrono::hours(3)), at_stop);
}

TEST(GenerationRun, LastWorkerToLeaveIsTold) {
  GenerationRun run(1, 5, "");
  for (int i = 1; i < GenerationRun::kWorkerCount; ++i)
    EXPECT_FALSE(run.leave_worker());
  // One call fewer than kWorkerCount has been made, so a single worker remains and the next call
  // is the last.
  EXPECT_EQ(run.workers_left(), 1);
  EXPECT_TRUE(run.leave_worker());
}

TEST(GenerationRun, StopReleasesPausedWorkersWithFalse) {
  GenerationRun run(1, 5, "");
  run.pause();
  std::atomic<int> refused{0};
  std::vector<std::thread> workers;
  for (int i = 0; i < 3; ++i)
    workers.emplace_back([&] {
      if (!run.pass_gate())
        ++refused;
    });
  // There is no wait for the workers to reach the gate: whether they arrive before or after the
  // stop, pass_gate must return false.
  run.stop();
  for (std::thread& worker : workers)
    worker.join();
  EXPECT_EQ(refused.load(), 3);
  EXPECT_TRUE(run.stopped());
  EXPECT_TRUE(run.cancel_flag()->load());
  EXPECT_FALSE(run.pass_gate());
}

TEST(RunControls, StartsIdleAndTellsObserversOfEveryChange) {
  RunControls controls;
  EXPECT_EQ(controls.state(), RunControlState{});
  EXPECT_EQ(controls.state().pause_caption, "暂停");
  std::vector<RunControlState> seen;
  const int id = controls.subscribe([&](const RunControlState& s) { seen.push_back(s); });
  controls.set_running();
  controls.set_pause_caption(run_caption::kResume);
  controls.set_idle();
  // The set_running that follows goes unheard, which is why three states are seen after four
  // changes.
  controls.unsubscribe(id);
  controls.set_running();
  EXPECT_EQ(controls.state().pause_caption, "暂停"); // a new run starts unpaused
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0], (RunControlState{false, true, true, "暂停"}));
  EXPECT_EQ(seen[1], (RunControlState{false, true, true, "继续"}));
  EXPECT_EQ(seen[2], (RunControlState{true, false, false, "继续"})); // idle keeps the caption
}

TEST(CompletionReport, LabelTextsAndPlace) {
  const RunReport report{3, 2, 1};
  EXPECT_EQ(report_total_text(report), "下载总数： 3");
  EXPECT_EQ(report_succeeded_text(report), "成功下载： 2");
  EXPECT_EQ(report_failed_text(report), "下载失败： 1");
}

TEST(CompletionReport, EachReportOffsetFromTheLastAndInsideTheArea) {
  const ScreenArea area{0, 32, 1920, 1016}; // a panel of 32 at the top
  // Works out to left 1530 and top 796, with margins of 10 at the right and 40 at the bottom.
  const ReportPosition corner{1920 - 380 - 10, 32 + 1016 - 212 - 40};
  EXPECT_EQ(next_report_position(area, std::nullopt), corner);
  std::optional<ReportPosition> last;
  std::vector<ReportPosition> seen;
  // At 24 a step, the top falls from 796 to the area's 32 in about 32 reports, so 80 are enough to
  // see the return to the corner.
  for (int i = 0; i < 80; ++i) {
    const ReportPosition at = next_report_position(area, last);
    EXPECT_GE(at.left, area.left);
    EXPECT_GE(at.top, area.top);
    EXPECT_LE(at.left + kReportWidth, area.left + area.width);
    EXPECT_LE(at.top + kReportHeight, area.top + area.height);
    if (last) {
      EXPECT_NE(at, *last);
    }
    seen.push_back(at);
    last = at;
  }
  EXPECT_EQ(seen[1], (ReportPosition{corner.left - 24, corner.top - 24}));
  // Up the screen until the top of the area, then back in the corner.
  EXPECT_NE(std::find(seen.begin() + 1, seen.end(), corner), seen.end());
  // An area smaller than the report: its top left corner.
  EXPECT_EQ(next_report_position({100, 50, 200, 100}, std::nullopt), (ReportPosition{100, 50}));
}

TEST(CompletionReport, PackagePlaceAsTheReportNamesIt) {
  // The three outcomes: package written where it was wanted, written elsewhere, or not written,
  // which the empty first path marks.
  const struct {
    ReportPlaces places;
    std::string caption;
    std::string path;
    std::string folder;
  } cases[] = {
      {{"/out/shop.csv", false, "/out/shop.csv", "/out/shop", ""},
       "数据包：",
       "/out/shop.csv",
       "/out"},
      {{"/home/k/package-1.csv", true, "/gone/shop.csv", "/gone/shop", ""},
       "数据包已另存到：",
       "/home/k/package-1.csv",
       "/home/k"},
      {{"", false, "/gone/shop.csv", "/gone/shop", ""},
       "数据包未能写入：",
       "/gone/shop.csv",
       "/gone/shop"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(report_package_caption(c.places), c.caption);
    EXPECT_EQ(report_package_shown_path(c.places), c.path);
    // A written package gives the folder that holds it, /home/k for /home/k/package-1.csv; with
    // none written, it is the fourth field, /gone/shop.
    EXPECT_EQ(report_folder_to_open(c.places), c.folder);
  }
}

} // namespace
} // namespace kestrani
