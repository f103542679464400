/*
 * Exercises a SQLite wrapper, the workspace file built on it and a keeper that copies an in-memory
 * list into that file, using real database files in a temporary folder. What one object wrote is
 * usually checked by opening the file again, through a second raw connection or by asking for the
 * unfinished run. A run goes through begin_run, then record_item per item, then finish_run or
 * abandon_run, and the answers about history and unfinished runs change with the last of these.
 * The list tests change an AppState and compare its rows with the stored ones after a flush, after
 * a wait or once the keeper is gone.
 */
#include "workspace/list_keeper.h"
#include "workspace/sqlite.h"
#include "workspace/workspace.h"

#include "core/file_io.h"
#include "support/fakes.h"
#include "support/temp_dir.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <gtest/gtest.h>
#include <set>
#include <thread>

namespace kestrani {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// A clock fixed at 2026-12-16 05:30:07.
class FixedClock final : public Clock {
public:
  // Times end up in file names and in the history, so a fixed one lets tests compare exact text:
  // 05:30:07 becomes 053007 in the name of a file set aside and stays 05:30:07 in a history entry.
  LocalDateTime now_local() const override { return {2026, 12, 16, 5, 30, 7, 0}; }
};

// Rows count from 1, so row i carries item number i: sample_rows(3) gives offer1 to offer3 at
// 1.50, 2.50 and 3.50. Titles hold quotes and Chinese text, which shows up faults in quoting or
// encoding on the way to the file and back. Another prefix changes the offer ids alone, not the
// titles, prices or addresses.
std::vector<ItemRow> sample_rows(int n, const std::string& prefix = "offer") {
  std::vector<ItemRow> rows;
  for (int i = 1; i <= n; ++i)
    rows.push_back(ItemRow{"宝贝 \"" + std::to_string(i) + "\"", std::to_string(i) + ".50",
                           "http://detail.localhost/offer/" + std::to_string(i) + ".html",
                           prefix + std::to_string(i)});
  return rows;
}

// Order counts: the same rows in another order are unequal. The size check comes first because the
// loop indexes b by the length of a. A field added to ItemRow must be compared here too, or its
// loss would go unnoticed.
bool same_rows(const std::vector<ItemRow>& a, const std::vector<ItemRow>& b) {
  if (a.size() != b.size())
    return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].title != b[i].title || a[i].price != b[i].price || a[i].address != b[i].address ||
        a[i].offer_id != b[i].offer_id)
      return false;
  return true;
}

TEST(Sqlite, StatementsBindStepAndTransactionsRollBackUnlessCommitted) {
  TempDir dir;
  sql::Database db;
  ASSERT_TRUE(db.open(dir.file("t.sqlite")));
  ASSERT_TRUE(db.exec("CREATE TABLE t(a TEXT, b INTEGER)"));
  {
    sql::Transaction transaction(db);
    ASSERT_TRUE(transaction.began());
    // Declared after the transaction, so it is destroyed first, and no insert statement is still
    // alive when the rollback runs.
    sql::Statement insert = db.prepare("INSERT INTO t VALUES(?1, ?2)");
    // The view is given its length of 3 because one made from the bare literal would stop at the
    // embedded zero and bind just "a".
    ASSERT_TRUE(insert.bind(1, std::string_view("a\0b", 3)).bind(2, 7).run());
    // Not committed: rolled back when it goes.
  }
  EXPECT_EQ(db.query_integer("SELECT COUNT(*) FROM t"), 0);
  {
    sql::Transaction transaction(db);
    sql::Statement insert = db.prepare("INSERT INTO t VALUES(?1, ?2)");
    // 2 to the power 40 does not fit in 32 bits, so a value narrowed to int anywhere between bind
    // and integer would come back different.
    ASSERT_TRUE(insert.bind(1, "标题").bind(2, std::int64_t{1} << 40).run());
    ASSERT_TRUE(transaction.commit());
  }
  sql::Statement query = db.prepare("SELECT a, b FROM t");
  ASSERT_TRUE(query.step());
  EXPECT_EQ(query.text(0), "标题");
  EXPECT_EQ(query.integer(1), std::int64_t{1} << 40);
  // One row and no more: the insert that was rolled back has left nothing behind the committed
  // one.
  EXPECT_FALSE(query.step());
  // Bad SQL gives an invalid statement and false results, never a crash.
  sql::Statement bad = db.prepare("SELEC nothing");
  EXPECT_FALSE(bad.valid());
  EXPECT_FALSE(bad.step());
  EXPECT_FALSE(bad.run());
  EXPECT_FALSE(db.exec("INSERT INTO missing VALUES(1)"));
}

// A kept statement is the same one each time, comes back reset with nothing
// bound (a failed bind or a half-read query does not carry over), and goes
// with the connection.
TEST(Sqlite, KeptStatementsComeBackResetAndGoWithTheConnection) {
  TempDir dir;
  sql::Database db;
  ASSERT_TRUE(db.open(dir.file("t.sqlite")));
  ASSERT_TRUE(db.exec("CREATE TABLE t(a TEXT, b INTEGER)"));
  const std::string insert_text = "INSERT INTO t VALUES(?1, ?2)";
  sql::Statement* insert = db.prepared(insert_text);
  ASSERT_NE(insert, nullptr);
  ASSERT_TRUE(insert->bind(1, "one").bind(2, 1).run());
  // Binding index 9 fails: this round is not run...
  EXPECT_FALSE(db.prepared(insert_text)->bind(1, "bad").bind(9, 9).run());
  // ...and the next one starts clean, without the earlier round's values.
  sql::Statement* again = db.prepared(insert_text);
  EXPECT_EQ(again, insert);
  // Just ?1 is bound here. SQLite keeps bindings across a reset and reads an unbound parameter as
  // NULL, so the b IS NULL check below gives 1 only if the bindings were cleared as well; a
  // leftover 1 from the first round would give 0.
  ASSERT_TRUE(again->bind(1, "two").run());
  sql::Statement query = db.prepare("SELECT a, b IS NULL FROM t ORDER BY rowid");
  ASSERT_TRUE(query.step());
  EXPECT_EQ(query.text(0), "one");
  EXPECT_EQ(query.integer(1), 0);
  ASSERT_TRUE(query.step());
  EXPECT_EQ(query.text(0), "two");
  EXPECT_EQ(query.integer(1), 1); // its b was not bound this round
  EXPECT_FALSE(query.step());
  // A query left with rows unread is reset when it is asked for again.
  const std::string count_text = "SELECT a FROM t ORDER BY rowid";
  // Stops after the first of two rows. Without a reset on the next request, the step below would
  // go on to "two" instead of starting again at "one".
  ASSERT_TRUE(db.prepared(count_text)->step());
  sql::Statement* count = db.prepared(count_text);
  ASSERT_TRUE(count->step());
  EXPECT_EQ(count->text(0), "one");
  EXPECT_EQ(db.prepared("SELEC nothing"), nullptr);
  // This statement came from prepare and is held by the test, not kept by the connection, so it
  // has to be let go by hand. SQLite does not fully close a connection while a statement on it is
  // alive.
  query = sql::Statement();
  db.close();
  // The insert, again and count pointers are dead from the close on. Asking for a text that was
  // kept before gives null rather than the old statement.
  EXPECT_EQ(db.prepared(insert_text), nullptr);
  // Opened again: everything written is there.
  ASSERT_TRUE(db.open(dir.file("t.sqlite")));
  // Rows "one" and "two" alone: the round whose bind failed wrote nothing.
  EXPECT_EQ(db.query_integer("SELECT COUNT(*) FROM t"), 2);
}

TEST(Workspace, NewFileIsWalWithTheCurrentSchemaVersion) {
  TempDir dir;
  Workspace workspace;
  std::string notice;
  ASSERT_TRUE(workspace.open(dir.file("workspace.sqlite"), &notice));
  EXPECT_EQ(notice, "");
  sql::Database db;
  // A second connection, opened while the workspace still holds the file, sees what is stored in
  // the file itself. WAL mode is recorded there by SQLite, so it shows up here without being set
  // again.
  ASSERT_TRUE(db.open(dir.file("workspace.sqlite")));
  EXPECT_EQ(db.query_integer("PRAGMA user_version"), Workspace::kSchemaVersion);
  EXPECT_EQ(db.query_text("PRAGMA journal_mode"), "wal");
}

TEST(Workspace, ListIsKeptAcrossOpenings) {
  TempDir dir;
  const std::vector<ItemRow> rows = sample_rows(5);
  {
    Workspace workspace;
    ASSERT_TRUE(workspace.open(dir.file("w.sqlite")));
    ASSERT_TRUE(workspace.replace_list(rows));
    ASSERT_TRUE(workspace.append_list_rows(sample_rows(2, "more")));
  }
  Workspace workspace;
  ASSERT_TRUE(workspace.open(dir.file("w.sqlite")));
  // The append goes behind the rows that replace_list wrote, so the order is offer1 to offer5,
  // then more1 and more2. The first workspace is gone by the end of its block, so these rows can
  // come from the file alone.
  std::vector<ItemRow> expected = rows;
  for (const ItemRow& row : sample_rows(2, "more"))
    expected.push_back(row);
  EXPECT_TRUE(same_rows(workspace.list_rows(), expected));
}

// Each kind of damage: the file is set aside under a name with the time, a new
// one starts, and the message names both.
TEST(Workspace, DamagedFileIsSetAsideWithAMessageNamingBoth) {
  // Lengths are passed because both texts hold a zero byte that would otherwise end them or be
  // dropped. The second case is the 16-byte SQLite signature followed by 4080 bytes of rubbish,
  // 4096 in all, so looking at the signature alone would take it for a database.
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"not a database", std::string("this is no database, only text\n", 32)},
      {"damaged header", std::string("SQLite format 3\0", 16) + std::string(4080, '\x7f')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string path = dir.file("workspace.sqlite");
    ASSERT_TRUE(write_file_atomically(path, Bytes(c.bytes.begin(), c.bytes.end())));
    FixedClock clock;
    Workspace workspace(clock);
    std::string notice;
    // Damage does not make open fail: it returns true with a fresh file in place, and the notice
    // is how the caller learns of it.
    ASSERT_TRUE(workspace.open(path, &notice));
    // The set-aside name is the old one with "-damaged-", the date and the time put before the
    // extension, in the same folder.
    const std::string aside = dir.file("workspace-damaged-20261216-053007.sqlite");
    EXPECT_NE(notice.find(path), std::string::npos) << notice;
    EXPECT_NE(notice.find(aside), std::string::npos) << notice;
    // Nothing lost: the old bytes are there under the new name.
    Bytes kept;
    ASSERT_TRUE(read_file(aside, kept));
    EXPECT_EQ(std::string(kept.begin(), kept.end()), c.bytes);
    // The new file works.
    EXPECT_TRUE(workspace.replace_list(sample_rows(1)));
    EXPECT_EQ(workspace.list_rows().size(), 1u);
  }
}

TEST(Workspace, AFileOfALaterVersionIsSetAsideNotRead) {
  TempDir dir;
  const std::string path = dir.file("workspace.sqlite");
  {
    sql::Database db;
    ASSERT_TRUE(db.open(path));
    // This is a sound SQLite file, yet its version 99 gets it the same treatment and the same name
    // as a damaged one, with open still returning true. The block closes this connection before
    // the workspace opens the path.
    ASSERT_TRUE(db.exec("CREATE TABLE future(x); PRAGMA user_version=99"));
  }
  FixedClock clock;
  Workspace workspace(clock);
  std::string notice;
  ASSERT_TRUE(workspace.open(path, &notice));
  EXPECT_NE(notice.find("workspace-damaged-20261216-053007.sqlite"), std::string::npos);
  EXPECT_TRUE(fs::exists(dir.file("workspace-damaged-20261216-053007.sqlite")));
}

TEST(Workspace, AFolderThatCannotBeWrittenGivesFalseAndAMessage) {
  TempDir dir;
  // The path is a folder: it cannot be opened nor renamed over by a file.
  fs::create_directories(dir.file("workspace.sqlite/inside"));
  Workspace workspace;
  std::string notice;
  // The folder x does not exist, and SQLite creates files but not folders. No new file can be
  // started there either, so here open returns false, and the notice still names the path.
  const bool opened = workspace.open(dir.file("workspace.sqlite/inside/x/w.sqlite"), &notice);
  EXPECT_FALSE(opened);
  EXPECT_NE(notice.find("w.sqlite"), std::string::npos) << notice;
}

// The kept version-1 file: made by the first version of the workspace, with a
// list, a finished run and an unfinished one. Every later version must read it.
TEST(Workspace, Version1FileOpensWithEverythingItHeld) {
  TempDir dir;
  const std::string path = dir.file("workspace.sqlite");
  // Work on a copy, since opening an older file changes it: the fixture has to stay at version 1
  // for the next time the tests run.
  fs::copy_file(test::fixture_path("workspace/workspace-v1.sqlite"), path);
  Workspace workspace;
  std::string notice;
  ASSERT_TRUE(workspace.open(path, &notice));
  EXPECT_EQ(notice, "");
  sql::Database db;
  ASSERT_TRUE(db.open(path));
  // An older version is brought up to the current one in place and without a notice, unlike a
  // later version, which is set aside.
  EXPECT_EQ(db.query_integer("PRAGMA user_version"), Workspace::kSchemaVersion);

  const std::vector<ItemRow> list = workspace.list_rows();
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].offer_id, "600000000001");
  const std::vector<RunSummary> runs = workspace.runs();
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_TRUE(runs[0].finished);
  EXPECT_EQ(runs[0].items, 3);
  EXPECT_EQ(runs[0].succeeded, 3);
  EXPECT_FALSE(runs[1].finished);
  EXPECT_TRUE(workspace.generated_before("600000000001"));
  EXPECT_EQ(workspace.offer_history("600000000002").size(), 1u);
  const std::optional<UnfinishedRun> unfinished = workspace.latest_unfinished_run();
  ASSERT_TRUE(unfinished);
  EXPECT_EQ(unfinished->start.items.size(), 3u);
  // One of the three items was recorded before the run stopped, which leaves two to do when it is
  // resumed.
  EXPECT_EQ(unfinished->resume.finished.size(), 1u);
}

TEST(Workspace, RunsJournalTheirItemsAndHistoryComesWithTheFinish) {
  TempDir dir;
  FixedClock clock;
  Workspace workspace(clock);
  ASSERT_TRUE(workspace.open(dir.file("w.sqlite")));
  const std::vector<ItemRow> items = sample_rows(3);
  const std::int64_t run = workspace.begin_run(RunStart{items, "/p/a.csv", 5, "fail_mode=3"});
  // An id of 0 is treated as a run that did not start, so nothing may be recorded under it.
  ASSERT_NE(run, 0);
  // Item numbers count from 1 while the vector counts from 0, hence number 2 with items[1]. Items
  // 2 and 3 go in before item 1, as items need not finish in list order.
  ASSERT_TRUE(
      workspace.record_item(run, FinishedItem{2, items[1], true, "row2\r\n", {"/x/1.jpg"}, {}}));
  ASSERT_TRUE(workspace.record_item(run, FinishedItem{3, items[2], false, "", {}, {}}));
  EXPECT_FALSE(workspace.generated_before("offer2")); // not until its package is written

  std::optional<UnfinishedRun> unfinished = workspace.unfinished_run("/p/a.csv");
  ASSERT_TRUE(unfinished);
  EXPECT_EQ(unfinished->id, run);
  EXPECT_EQ(unfinished->start.settings, "fail_mode=3");
  // The resumed list is the whole list the run started with, not just the items left; what is done
  // is told apart by the numbers in finished.
  EXPECT_TRUE(same_rows(unfinished->resume.items, items));
  ASSERT_EQ(unfinished->resume.finished.size(), 2u);
  EXPECT_EQ(unfinished->resume.finished[0].item_number, 2);
  EXPECT_EQ(unfinished->resume.finished[0].package_row, "row2\r\n");
  EXPECT_EQ(unfinished->resume.finished[0].picture_files, std::vector<std::string>{"/x/1.jpg"});
  EXPECT_FALSE(unfinished->resume.finished[1].succeeded);
  EXPECT_FALSE(workspace.unfinished_run("/p/other.csv"));

  ASSERT_TRUE(workspace.record_item(run, FinishedItem{1, items[0], true, "row1\r\n", {}, {}}));
  // Items 1 and 2 succeeded and item 3 failed, which makes 3 items, 2 succeeded and 1 failed. This
  // call turns the recorded successes into history, so the lookups that were false above change
  // their answer from here on.
  ASSERT_TRUE(workspace.finish_run(run, "/p/a.csv", RunReport{3, 2, 1}));
  EXPECT_FALSE(workspace.unfinished_run("/p/a.csv")); // a finished run is not offered again
  EXPECT_TRUE(workspace.generated_before("offer1"));
  EXPECT_FALSE(workspace.generated_before("offer3")); // failed: went nowhere
  const std::vector<GeneratedOffer> history = workspace.offer_history("offer2");
  ASSERT_EQ(history.size(), 1u);
  EXPECT_EQ(history[0].package, "/p/a.csv");
  EXPECT_EQ(history[0].generated, "2026-12-16 05:30:07");
  const std::vector<RunSummary> runs = workspace.runs();
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].items, 3);
  EXPECT_EQ(runs[0].succeeded, 2);
  EXPECT_EQ(runs[0].failed, 1);
  EXPECT_TRUE(runs[0].finished);
  // One answer for three ids: offer1 is asked for twice but counts once, and offer3 failed, so it
  // has no generation.
  EXPECT_EQ(workspace.latest_generations({"offer1", "offer3", "offer1"}).size(), 1u);
}

// Items finished together go in together: whatever the batches, every caller
// finds its own item in the database the moment record_item returns, and no
// item is lost or written twice.
TEST(Workspace, ItemsRecordedFromManyThreadsAreEachInWhenTheirCallReturns) {
  TempDir dir;
  Workspace workspace;
  ASSERT_TRUE(workspace.open(dir.file("w.sqlite")));
  constexpr int kThreads = 6;
  constexpr int kEach = 40;
  const std::vector<ItemRow> items = sample_rows(kThreads * kEach);
  const std::int64_t run = workspace.begin_run(RunStart{items, "/p/a.csv", 5, ""});
  ASSERT_NE(run, 0);
  // Threads only count what went wrong, and the main thread judges the totals after the joins, so
  // one failed item does not cut the other checks short.
  std::atomic<int> failed{0};
  std::atomic<int> missing{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // t is captured by value because the loop goes on changing it while the threads run. The rest
    // is captured by reference, which holds because every thread is joined before those locals go.
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        // Gives each thread its own range, so no two record the same item: thread 0 has 1 to 40,
        // thread 2 has 81 to 120 and thread 5 has 201 to 240.
        const int number = t * kEach + i + 1;
        const FinishedItem item{number, items[static_cast<size_t>(number - 1)],
                                true,   "row" + std::to_string(number) + "\r\n",
                                {},     {}};
        if (!workspace.record_item(run, item))
          ++failed;
        // Read back at once: a batch written after this call returned would
        // not be there yet.
        const std::optional<UnfinishedRun> now = workspace.unfinished_run("/p/a.csv");
        const bool there =
            now && std::any_of(now->resume.finished.begin(), now->resume.finished.end(),
                               [number](const FinishedItem& f) { return f.item_number == number; });
        if (!there)
          ++missing;
      }
    });
  }
  for (std::thread& thread : threads)
    thread.join();
  EXPECT_EQ(failed.load(), 0);
  EXPECT_EQ(missing.load(), 0);
  const std::optional<UnfinishedRun> unfinished = workspace.unfinished_run("/p/a.csv");
  ASSERT_TRUE(unfinished);
  ASSERT_EQ(unfinished->resume.finished.size(), items.size());
  // The size alone could hide a fault: with one item lost and another written twice there would
  // still be 240 entries, but only 239 different numbers.
  std::set<int> numbers;
  for (const FinishedItem& f : unfinished->resume.finished) {
    numbers.insert(f.item_number);
    EXPECT_EQ(f.package_row, "row" + std::to_string(f.item_number) + "\r\n");
  }
  EXPECT_EQ(numbers.size(), items.size());
}

TEST(Workspace, ANewRunOnAPackageGivesUpItsUnfinishedOne) {
  TempDir dir;
  Workspace workspace;
  ASSERT_TRUE(workspace.open(dir.file("w.sqlite")));
  const std::int64_t first = workspace.begin_run(RunStart{sample_rows(2), "/p/a.csv", 5, ""});
  const std::int64_t second = workspace.begin_run(RunStart{sample_rows(1), "/p/a.csv", 5, ""});
  ASSERT_NE(first, second);
  const std::optional<UnfinishedRun> unfinished = workspace.unfinished_run("/p/a.csv");
  ASSERT_TRUE(unfinished);
  EXPECT_EQ(unfinished->id, second);
  ASSERT_TRUE(workspace.abandon_run(second));
  // With the second run abandoned, the first does not come back: starting the second had given it
  // up for good, not just hidden it.
  EXPECT_FALSE(workspace.unfinished_run("/p/a.csv"));
  EXPECT_FALSE(workspace.latest_unfinished_run());
}

TEST(ListKeeper, EveryKindOfChangeReachesTheWorkspace) {
  TempDir dir;
  Workspace workspace;
  ASSERT_TRUE(workspace.open(dir.file("w.sqlite")));
  // State and workspace are declared before the keeper, so they are still alive when its
  // destructor makes the last write.
  AppState state;
  {
    ListKeeper keeper(state, workspace, std::chrono::milliseconds(5));
    for (const ItemRow& row : sample_rows(4))
      state.append_row(row.title, row.price, row.address, row.offer_id);
    keeper.flush();
    EXPECT_TRUE(same_rows(workspace.list_rows(), state.rows()));
    state.delete_row(1);
    // The result counts the offers that were already listed, not those added: three of the five
    // are there, so two are added and the list grows from 3 to 5.
    EXPECT_EQ(state.append_new_rows(sample_rows(5)), 3u); // four listed, one of them deleted
    ASSERT_TRUE(test::wait_until([&] { return same_rows(workspace.list_rows(), state.rows()); }));
    // A selection deleted in one step.
    ASSERT_EQ(state.row_count(), 5u);
    // Indexes count from 0 and need not be sorted: 4 is the last of the five rows, and two rows
    // remain.
    state.delete_rows({4, 0, 2});
    ASSERT_EQ(state.row_count(), 2u);
    ASSERT_TRUE(test::wait_until([&] { return same_rows(workspace.list_rows(), state.rows()); }));
    // No flush or wait follows these two changes, so the end of the block has to write them.
    state.delete_all();
    state.append_row("t", "1", "a", "x");
  }
  // The keeper's end commits what was left.
  EXPECT_TRUE(same_rows(workspace.list_rows(), {ItemRow{"t", "1", "a", "x"}}));
}

TEST(ListKeeper, AThousandAppendedOffersCommitInFewTransactions) {
  TempDir dir;
  Workspace workspace;
  ASSERT_TRUE(workspace.open(dir.file("w.sqlite")));
  AppState state;
  // An hour between the keeper's own writes means none falls within the test, so the commit count
  // depends on the flushes alone.
  ListKeeper keeper(state, workspace, std::chrono::hours(1)); // only explicit flushes
  const std::vector<ItemRow> rows = sample_rows(1000);
  // 25 pages of 40 offers, one commit each.
  for (size_t page = 0; page < 25; ++page) {
    // Page 0 takes rows 0 to 39 and page 24 takes rows 960 to 999, its end being exactly the end
    // of the vector.
    state.append_new_rows(std::vector<ItemRow>(rows.begin() + static_cast<long>(page * 40),
                                               rows.begin() + static_cast<long>(page * 40 + 40)));
    keeper.flush();
  }
  EXPECT_EQ(keeper.commits(), 25);
  EXPECT_EQ(workspace.list_rows().size(), 1000u);
}

} // namespace
} // namespace kestrani
