// The session's own threads: a supplier watch check, read and run off the
// caller's thread, telling its steps in order and ended by stop_everything()
// while its requests are in flight; and the package check of the window.
#include "shell/session.h"

#include "support/fakes.h"
#include "support/silent_server.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>

namespace kestrani {
namespace {

using namespace std::chrono_literals;
using Phase = SupplierWatchStatus::Phase;

// What a session's supplier watch told, kept for the test thread.
class WatchLog {
public:
  explicit WatchLog(SupplierWatch& watch) : watch_(watch) {
    id_ = watch_.subscribe([this](const SupplierWatchStatus& status) {
      std::lock_guard lock(mutex_);
      if (phases_.empty() || phases_.back() != status.phase)
        phases_.push_back(status.phase);
      last_ = status;
      changed_.notify_all();
    });
  }
  ~WatchLog() { watch_.unsubscribe(id_); }

  bool wait_for(Phase phase, std::chrono::seconds deadline) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, deadline, [&] { return last_.phase == phase; });
  }
  std::vector<Phase> phases() {
    std::lock_guard lock(mutex_);
    return phases_;
  }
  SupplierWatchStatus last() {
    std::lock_guard lock(mutex_);
    return last_;
  }

private:
  SupplierWatch& watch_;
  int id_ = 0;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Phase> phases_;
  SupplierWatchStatus last_;
};

// The end of a check stopped before any offer was answered.
void expect_stopped_before_any_answer(const SupplierWatchStatus& ended, int total) {
  EXPECT_EQ(ended.phase, Phase::ended);
  EXPECT_TRUE(ended.stopped);
  EXPECT_EQ(ended.done, 0);
  EXPECT_EQ(ended.total, total);
  ASSERT_TRUE(ended.outcomes);
  ASSERT_EQ(ended.outcomes->size(), size_t(total));
  for (const WatchOutcome& outcome : *ended.outcomes)
    EXPECT_EQ(outcome.state, WatchOutcome::State::not_answered) << outcome.target.offer_id;
}

class SessionThreads : public ::testing::Test {
protected:
  // A session whose gateway takes every request and never answers.
  std::unique_ptr<Session> held_session() {
    Endpoints endpoints;
    endpoints.api_gateway_host = "127.0.0.1:" + std::to_string(gateway.port());
    auto session = std::make_unique<Session>(home.path(), endpoints, messages);
    session->state().set_credentials({{"1234567", "1234567890"}});
    return session;
  }

  // A finished run over offers 1..count, each kept with a snapshot, as the
  // watch finds them in the workspace.
  static void generate(Session& session, int count) {
    std::vector<ItemRow> items;
    for (int n = 1; n <= count; ++n) {
      const std::string id = std::to_string(520000000000LL + n);
      items.push_back({"宝贝" + id, "1.00", "http://detail.localhost/offer/" + id + ".html", id});
    }
    Workspace& workspace = session.workspace();
    const std::int64_t run = workspace.begin_run(RunStart{items, "/p/shop.csv", 5, ""});
    ASSERT_NE(run, 0);
    for (int n = 1; n <= count; ++n) {
      OfferSnapshot snapshot;
      snapshot.title = items[size_t(n - 1)].title;
      snapshot.price = "1.00";
      snapshot.amount_on_sale = "5";
      ASSERT_TRUE(workspace.record_item(
          run, FinishedItem{n, items[size_t(n - 1)], true, "row", {}, snapshot}));
    }
    ASSERT_TRUE(workspace.finish_run(run, "/p/shop.csv", RunReport{count, count, 0}));
  }

  test::TempDir home;
  test::SilentServer gateway;
  test::RecordingMessageSink messages;
};

TEST_F(SessionThreads, StopEverythingEndsAWatchCheckWhoseRequestsAreInFlight) {
  ASSERT_GT(gateway.port(), 0);
  std::unique_ptr<Session> session = held_session();
  generate(*session, 12);
  SupplierWatch& watch = session->supplier_watch();
  WatchLog log(watch);

  ASSERT_TRUE(watch.start());
  EXPECT_FALSE(watch.start()); // one check at a time
  ASSERT_TRUE(log.wait_for(Phase::checking, 10s));
  EXPECT_EQ(log.last().total, 12);
  // Every worker has sent its first request, which is never answered.
  ASSERT_TRUE(test::wait_until([&] { return gateway.take_connections() == 5; }, 30s));
  EXPECT_TRUE(watch.running());

  session->stop_everything();
  EXPECT_FALSE(watch.running());
  expect_stopped_before_any_answer(log.last(), 12);
  EXPECT_EQ(log.phases(), (std::vector<Phase>{Phase::reading, Phase::checking, Phase::ended}));

  // A stopped watch checks again; stopped at once, while it reads or before
  // any answer, it ends the same: every offer not answered.
  ASSERT_TRUE(watch.start());
  watch.stop();
  ASSERT_TRUE(watch.wait_until_ended(30s));
  expect_stopped_before_any_answer(log.last(), 12);
}

TEST_F(SessionThreads, AWatchWithNothingGeneratedEndsAtOnceAndTheSessionGoesWithAWatchRunning) {
  std::unique_ptr<Session> session = held_session();
  SupplierWatch& watch = session->supplier_watch();
  {
    WatchLog log(watch);
    ASSERT_TRUE(watch.start());
    ASSERT_TRUE(watch.wait_until_ended(30s));
    EXPECT_EQ(log.phases(), (std::vector<Phase>{Phase::reading, Phase::nothing_generated}));
    EXPECT_FALSE(watch.running());
  }
  generate(*session, 3);
  ASSERT_TRUE(watch.start());
  ASSERT_TRUE(test::wait_until([&] { return gateway.take_connections() == 3; }, 30s));
  // Destroying the session stops the check in flight and joins its threads.
  session.reset();
  EXPECT_EQ(gateway.take_connections(), 3);
}

TEST_F(SessionThreads, APackageCheckTellsItsOutcomeFromItsOwnThread) {
  std::unique_ptr<Session> session = held_session();
  PackageChecker& checker = session->package_checker();
  std::mutex mutex;
  std::vector<std::pair<std::string, CheckOutcome>> told;
  const int id = checker.subscribe([&](const std::string& package, const CheckOutcome& outcome) {
    std::lock_guard lock(mutex);
    told.emplace_back(package, outcome);
  });
  // A package that is not there: told as not checked, with the reason.
  const std::string missing = home.file("missing.csv");
  ASSERT_TRUE(checker.start(missing, CheckOptions{}));
  checker.wait_until_ended();
  EXPECT_FALSE(checker.running());
  {
    std::lock_guard lock(mutex);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].first, missing);
    EXPECT_FALSE(told[0].second.checked);
    EXPECT_FALSE(told[0].second.error.empty());
  }
  // Another check goes after it; one under way when the session stops is
  // waited for.
  ASSERT_TRUE(checker.start(missing, CheckOptions{}));
  session->stop_everything();
  {
    std::lock_guard lock(mutex);
    EXPECT_EQ(told.size(), 2u);
  }
  checker.unsubscribe(id);
}

} // namespace
} // namespace kestrani
