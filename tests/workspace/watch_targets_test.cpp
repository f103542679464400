// What the workspace keeps for the supplier watch: each finished item's
// snapshot, carried into the history with its package, and the watch's
// selections of it; files of earlier versions keep everything and say they
// have no snapshot.
#include "workspace/sqlite.h"
#include "workspace/workspace.h"

#include "support/temp_dir.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace kestrani {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// Time stands still until a test assigns now, so the stamp on a snapshot can be predicted exactly
// and two runs can be placed on different days.
class SettableClock final : public Clock {
public:
  LocalDateTime now_local() const override { return now; }
  LocalDateTime now{2026, 12, 16, 5, 30, 7, 0};
};

// The number appears in title, address and offer id, so a mixed-up row shows in the comparison.
// Equal numbers in two runs mean the same offer.
ItemRow row(int n) {
  return ItemRow{"宝贝" + std::to_string(n), "1.00",
                 "http://detail.localhost/offer/" + std::to_string(n) + ".html",
                 "offer" + std::to_string(n)};
}

// The tab, line break and backslash in the title and the empty fields of the second sku would
// expose a storage format that does not escape its separators or loses empty values. The time
// taken is left unset because the workspace fills it in from its clock.
OfferSnapshot snapshot(int n) {
  OfferSnapshot s;
  s.title = "标题\t" + std::to_string(n) + "\n第二行 \\";
  s.price = std::to_string(n) + ".50";
  s.amount_on_sale = "12";
  s.skus = {{"红色/M", "3.00", "5"}, {"蓝色/L", "", ""}};
  s.pictures = {"http://img/1.jpg", "http://img/2.png"};
  return s;
}

// A run over offers first..last on package, each finished with a snapshot.
void generate(Workspace& workspace, const std::string& package, int first, int last) {
  std::vector<ItemRow> items;
  for (int n = first; n <= last; ++n)
    items.push_back(row(n));
  // A run number of 0 means that the run could not be started.
  const std::int64_t run = workspace.begin_run(RunStart{items, package, 5, ""});
  ASSERT_NE(run, 0);
  // Items are numbered from 1 within their run, whatever the offer numbers are: for offers 3 and 4
  // the positions are 1 and 2.
  for (int n = first; n <= last; ++n)
    ASSERT_TRUE(workspace.record_item(
        run, FinishedItem{n - first + 1, row(n), true, "row", {}, snapshot(n)}));
  ASSERT_TRUE(workspace.finish_run(run, package, RunReport{last - first + 1, last - first + 1, 0}));
}

// Joins offer and package, so one comparison checks the selection, its order and the package each
// offer was taken from.
std::vector<std::string> ids(const std::vector<WatchTarget>& targets) {
  std::vector<std::string> out;
  for (const auto& t : targets)
    out.push_back(t.offer_id + "@" + t.package);
  return out;
}

// Offer 3 is generated twice, first into a.csv and four days later into b.csv. Selecting
// everything lists it once, under the later package, whereas asking for a.csv still finds it
// there, so the older entry is not lost. The selection by date leaves out the first run, made on
// the 16th.
TEST(WatchTargets, SnapshotsGoWithTheHistoryAndTheLatestPackageOfEachOfferCounts) {
  TempDir dir;
  SettableClock clock;
  Workspace workspace(clock);
  ASSERT_TRUE(workspace.open(dir.file("w.sqlite")));
  generate(workspace, "/p/a.csv", 1, 3);
  clock.now = {2026, 12, 20, 9, 0, 0, 0};
  generate(workspace, "/p/b.csv", 3, 4);

  const auto all = workspace.watch_targets({});
  EXPECT_EQ(ids(all), (std::vector<std::string>{"offer1@/p/a.csv", "offer2@/p/a.csv",
                                                "offer3@/p/b.csv", "offer4@/p/b.csv"}));
  ASSERT_TRUE(all[0].snapshot);
  OfferSnapshot expected = snapshot(1);
  // The clock stood at this moment during the first run; moving it for the second must not change
  // the stamp already stored.
  expected.taken = "2026-12-16 05:30:07";
  EXPECT_EQ(*all[0].snapshot, expected);
  EXPECT_EQ(all[0].address, "http://detail.localhost/offer/1.html");
  EXPECT_EQ(all[0].title, "宝贝1");

  EXPECT_EQ(ids(workspace.watch_targets({WatchSelection::By::package, "/p/a.csv"})),
            (std::vector<std::string>{"offer1@/p/a.csv", "offer2@/p/a.csv", "offer3@/p/a.csv"}));
  EXPECT_EQ(ids(workspace.watch_targets({WatchSelection::By::since, "2026-12-17"})),
            (std::vector<std::string>{"offer3@/p/b.csv", "offer4@/p/b.csv"}));
  EXPECT_TRUE(workspace.watch_targets({WatchSelection::By::package, "/p/none.csv"}).empty());
}

// The run is deliberately never finished, so it stays available for resuming. Its finished list
// holds the failed second item too, and that one has no snapshot because it was recorded without
// one.
TEST(WatchTargets, AResumedRunKeepsTheSnapshotsOfItsFinishedItems) {
  TempDir dir;
  Workspace workspace;
  ASSERT_TRUE(workspace.open(dir.file("w.sqlite")));
  const std::int64_t run = workspace.begin_run(RunStart{{row(1), row(2)}, "/p/a.csv", 5, ""});
  ASSERT_TRUE(workspace.record_item(run, FinishedItem{1, row(1), true, "row", {}, snapshot(1)}));
  ASSERT_TRUE(workspace.record_item(run, FinishedItem{2, row(2), false, "", {}, std::nullopt}));
  const auto unfinished = workspace.unfinished_run("/p/a.csv");
  ASSERT_TRUE(unfinished);
  ASSERT_EQ(unfinished->resume.finished.size(), 2u);
  ASSERT_TRUE(unfinished->resume.finished[0].snapshot);
  EXPECT_EQ(unfinished->resume.finished[0].snapshot->price, "1.50");
  EXPECT_FALSE(unfinished->resume.finished[1].snapshot);
}

// Every earlier version opens as the current one: version 0 (a database
// without our tables) and the kept version-1 file. Offers generated before
// snapshots were kept come without one, so the watch can say so.
TEST(WatchTargets, EarlierVersionsOpenAndTheirOffersHaveNoSnapshot) {
  TempDir dir;
  {
    const std::string path = dir.file("v0.sqlite");
    {
      // The inner block closes this connection before the workspace opens the same file.
      sql::Database db;
      ASSERT_TRUE(db.open(path));
      ASSERT_TRUE(db.exec("PRAGMA user_version=0"));
    }
    Workspace workspace;
    std::string notice;
    ASSERT_TRUE(workspace.open(path, &notice));
    EXPECT_EQ(notice, "");
    generate(workspace, "/p/a.csv", 1, 1);
    ASSERT_EQ(workspace.watch_targets({}).size(), 1u);
    EXPECT_TRUE(workspace.watch_targets({})[0].snapshot);
  }
  const std::string path = dir.file("v1.sqlite");
  // Opening converts the database in place, so the test works on a copy and the fixture stays at
  // version 1 for the next run.
  fs::copy_file(test::fixture_path("workspace/workspace-v1.sqlite"), path);
  Workspace workspace;
  std::string notice;
  ASSERT_TRUE(workspace.open(path, &notice));
  EXPECT_EQ(notice, "");
  {
    // A second connection reads the version from the file itself, which shows that the upgrade was
    // written and not merely assumed in memory.
    sql::Database db;
    ASSERT_TRUE(db.open(path));
    EXPECT_EQ(db.query_integer("PRAGMA user_version"), 2);
  }
  const auto before = workspace.watch_targets({});
  ASSERT_FALSE(before.empty());
  // Having no snapshot must lead to the state no_record, even though a current snapshot is at hand
  // to compare with. Otherwise an old offer would be reported as changed or unchanged without any
  // basis.
  for (const WatchTarget& target : before) {
    EXPECT_FALSE(target.snapshot) << target.offer_id;
    EXPECT_EQ(judge_offer(target, snapshot(1), false).state, WatchOutcome::State::no_record);
  }
  // The unfinished run of the version-1 file finishes with snapshots now.
  const auto unfinished = workspace.latest_unfinished_run();
  // The unfinished run survives the upgrade, and its items already finished come back without
  // snapshots.
  ASSERT_TRUE(unfinished);
  EXPECT_FALSE(unfinished->resume.finished.front().snapshot);
  // A new run in the converted file has to store snapshots just as in a fresh one, which shows
  // that the upgrade made room for them.
  generate(workspace, "/p/new.csv", 7, 7);
  const auto after = workspace.watch_targets({WatchSelection::By::package, "/p/new.csv"});
  ASSERT_EQ(after.size(), 1u);
  EXPECT_TRUE(after[0].snapshot);
}

} // namespace
} // namespace kestrani
