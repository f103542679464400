/*
 * Stores the item list, the runs and the generation history in one SQLite file and reads them back
 * as plain structs. open comes first: it checks the file, brings its schema up to date and swaps
 * an unusable file for a fresh one. A run then goes from begin_run, which writes its items as
 * pending, through record_item to finish_run, which copies the successes into the history; a run
 * still open can be loaded again. Database work here holds one mutex, while finished items queue
 * under a second. The journal at the end turns a runner's events into these calls.
 */
#include "workspace/workspace.h"

#include <cstdio>
#include <filesystem>
#include <unordered_set>

namespace kestrani {
namespace {

// Version 1: the item list, the runs with their items, the history.
constexpr const char* kSchemaV1 = R"sql(
CREATE TABLE item_list(
  position INTEGER PRIMARY KEY,
  title TEXT NOT NULL,
  price TEXT NOT NULL,
  address TEXT NOT NULL,
  offer_id TEXT NOT NULL);
CREATE TABLE runs(
  id INTEGER PRIMARY KEY,
  package TEXT NOT NULL,
  package_type INTEGER NOT NULL,
  settings TEXT NOT NULL,
  started TEXT NOT NULL,
  ended TEXT,
  state INTEGER NOT NULL DEFAULT 0,
  total INTEGER NOT NULL,
  succeeded INTEGER NOT NULL DEFAULT 0,
  failed INTEGER NOT NULL DEFAULT 0);
CREATE INDEX runs_package ON runs(package);
CREATE TABLE run_items(
  run_id INTEGER NOT NULL REFERENCES runs(id),
  item_number INTEGER NOT NULL,
  title TEXT NOT NULL,
  price TEXT NOT NULL,
  address TEXT NOT NULL,
  offer_id TEXT NOT NULL,
  outcome INTEGER NOT NULL DEFAULT 0,
  package_row TEXT NOT NULL DEFAULT '',
  pictures TEXT NOT NULL DEFAULT '',
  finished TEXT,
  PRIMARY KEY(run_id, item_number));
CREATE TABLE history(
  id INTEGER PRIMARY KEY,
  offer_id TEXT NOT NULL,
  title TEXT NOT NULL,
  price TEXT NOT NULL,
  package TEXT NOT NULL,
  generated TEXT NOT NULL,
  run_id INTEGER NOT NULL);
CREATE INDEX history_offer ON history(offer_id);
)sql";

// Version 2: what each offer looked like when its item finished (the
// supplier watch compares against it), and the offer's address in the history.
constexpr const char* kSchemaV2 = R"sql(
ALTER TABLE run_items ADD COLUMN snapshot TEXT;
ALTER TABLE history ADD COLUMN address TEXT NOT NULL DEFAULT '';
ALTER TABLE history ADD COLUMN snapshot TEXT;
)sql";

// runs.state
constexpr int kRunOpen = 0;
// Set by finish_run together with the end time and the counts. These numbers are stored in users'
// files, so changing one would misread existing runs.
constexpr int kRunFinished = 1;
// Set by begin_run on a package's earlier open run, and by abandon_run. load_run returns nothing
// for such a run.
constexpr int kRunAbandoned = 2;
// run_items.outcome
constexpr int kItemPending = 0;
// finish_run copies only items with this outcome into the history.
constexpr int kItemSucceeded = 1;
// A failed item still counts as finished when a run is loaded again; only pending ones have no
// entry there.
constexpr int kItemFailed = 2;

// Pads to two digits, 7 to "07", so that times keep a fixed width and sort correctly as text.
std::string two(int value) {
  char text[8];
  std::snprintf(text, sizeof text, "%02d", value);
  return text;
}

// Packs the lines into one database column; split_lines undoes it. The separator depends on the
// text so far, so an empty string at the front leaves no trace.
std::string join_lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) {
    if (!text.empty())
      text += '\n';
    text += line;
  }
  return text;
}

// Empty text gives no lines, and a newline at the very end adds no empty last line: "a\nb\n" gives
// "a" and "b", while "a\n\nb" gives three lines with an empty one between.
std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos)
      end = text.size();
    lines.push_back(text.substr(start, end - start));
    // Without a further newline, end is the size, so start passes it and the loop ends.
    start = end + 1;
  }
  return lines;
}

// The name a damaged file is moved to: beside it, with the time in its name.
std::string set_aside_name(const std::string& path, const LocalDateTime& when) {
  const std::filesystem::path file(path);
  const std::string stamp = std::to_string(when.year) + two(when.month) + two(when.day) + "-" +
                            two(when.hour) + two(when.minute) + two(when.second);
  // For workspace.sqlite on 5 March 2024 at 14:07:09 this gives workspace-damaged-20240305-140709,
  // and the extension is put back below.
  std::string base = (file.parent_path() / (file.stem().string() + "-damaged-" + stamp)).string();
  std::string candidate = base + file.extension().string();
  std::error_code ec;
  // A name already taken gets -2, then -3 and so on, so an earlier file set aside in the same
  // second is not overwritten. An error from exists counts as "not there" and ends the search.
  for (int n = 2; std::filesystem::exists(candidate, ec); ++n)
    candidate = base + "-" + std::to_string(n) + file.extension().string();
  return candidate;
}

} // namespace

std::string workspace_file_path(const std::string& home) {
  return home + "/" + Workspace::kFileName;
}

// Local time as "2024-03-05 14:07:09". The parts run from large to small, so texts with four-digit
// years compare in time order.
std::string Workspace::now_text() const {
  const LocalDateTime t = clock_.now_local();
  return std::to_string(t.year) + "-" + two(t.month) + "-" + two(t.day) + " " + two(t.hour) + ":" +
         two(t.minute) + ":" + two(t.second);
}

// Leaves the database closed when the check or the setup fails, so that open can rename the file
// and use the same connection object for a new one. The check comes before the journal mode and
// the migration, which write to the file.
bool Workspace::open_file(const std::string& path, std::string* error) {
  if (!db_.open(path, error))
    return false;
  // The pages a run or a list change touches are few and recent; SQLite's
  // default cache of 2 MB would only keep the check's and a run's older pages.
  db_.exec("PRAGMA cache_size=-256");
  // A file that is not a database, or a damaged one, fails here.
  const std::optional<std::string> check = db_.query_text("PRAGMA quick_check");
  if (!check || *check != "ok") {
    if (error)
      *error = check ? *check : db_.last_error();
    db_.close();
    return false;
  }
  // These settings come before migrate because SQLite cannot change the journal mode inside a
  // transaction and ignores foreign_keys there. With a write-ahead log, NORMAL keeps the file
  // consistent through a power cut, though the latest commits may be lost.
  const std::optional<std::string> mode = db_.query_text("PRAGMA journal_mode=WAL");
  if (!mode || !db_.exec("PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=ON") || !migrate(error)) {
    // migrate gives its own text for a schema that is too new; for other failures the error may
    // still be empty and the database's last message fills it.
    if (error && error->empty())
      *error = db_.last_error();
    db_.close();
    return false;
  }
  return true;
}

// Brings the file from its user_version to kSchemaVersion. A new file reads as 0 and runs both
// steps; a file at 1 runs only the second.
bool Workspace::migrate(std::string* error) {
  const std::optional<std::int64_t> version = db_.query_integer("PRAGMA user_version");
  if (!version) {
    if (error)
      *error = db_.last_error();
    return false;
  }
  // Refused before anything is changed; open then sets the file aside as it does a damaged one.
  if (*version > kSchemaVersion) {
    if (error)
      *error = "schema version " + std::to_string(*version) + " is newer than this program's " +
               std::to_string(kSchemaVersion);
    return false;
  }
  if (*version == kSchemaVersion)
    return true;
  // The schema steps and the new version number share one transaction, so the file cannot end up
  // with new columns under an old number, which would make the next start add them again.
  sql::Transaction transaction(db_);
  if (!transaction.began())
    return false;
  // Each step takes the file one version up; a later version adds its step here.
  if (*version < 1 && !db_.exec(kSchemaV1))
    return false;
  if (*version < 2 && !db_.exec(kSchemaV2))
    return false;
  if (!db_.exec("PRAGMA user_version=" + std::to_string(kSchemaVersion)))
    return false;
  return transaction.commit();
}

// Tries the file as it is, and on failure renames it and tries once more at the same path, where
// SQLite then creates a new database. Returning true can therefore mean an empty workspace; the
// notice is what tells the two apart.
bool Workspace::open(const std::string& path, std::string* notice) {
  std::lock_guard lock(mutex_);
  path_ = path;
  std::string error;
  if (open_file(path, &error))
    return true;
  // Moved aside, never deleted: the user may still want what it holds.
  const std::string aside = set_aside_name(path, clock_.now_local());
  std::error_code ec;
  std::filesystem::rename(path, aside, ec);
  // If the file cannot be moved, nothing is created in its place and the workspace stays closed.
  if (ec) {
    if (notice)
      *notice = "工作区文件 " + path + " 无法打开（" + error + "），也无法改名为 " + aside + "（" +
                ec.message() + "）；本次的列表和生成记录不会保存。";
    return false;
  }
  // SQLite finds these side files by the database name plus the suffix. They move along so that
  // the old file keeps its latest commits and the fresh one does not start beside a foreign log. A
  // failure here is ignored.
  for (const char* suffix : {"-wal", "-shm"}) {
    std::error_code ignored;
    if (std::filesystem::exists(path + suffix, ignored))
      std::filesystem::rename(path + suffix, aside + suffix, ignored);
  }
  std::string fresh_error;
  if (!open_file(path, &fresh_error)) {
    if (notice)
      *notice = "工作区文件 " + path + " 无法打开（" + error + "），已改名为 " + aside +
                "；新的工作区也无法建立（" + fresh_error + "）。";
    return false;
  }
  if (notice)
    *notice = "工作区文件 " + path + " 无法打开或已损坏（" + error + "），已改名为 " + aside +
              "，并新建了工作区。";
  return true;
}

bool Workspace::is_open() const {
  std::lock_guard lock(mutex_);
  return db_.is_open();
}

std::vector<ItemRow> Workspace::list_rows() {
  std::lock_guard lock(mutex_);
  std::vector<ItemRow> rows;
  sql::Statement query =
      db_.prepare("SELECT title, price, address, offer_id FROM item_list ORDER BY position");
  while (query.step())
    rows.push_back(ItemRow{query.text(0), query.text(1), query.text(2), query.text(3)});
  return rows;
}

// All rows go in or none do. The position is left out, so SQLite assigns one above the largest
// present: after positions 1 to 3 the next row gets 4, and list_rows returns it last.
bool Workspace::append_list_rows(const std::vector<ItemRow>& rows) {
  std::lock_guard lock(mutex_);
  sql::Transaction transaction(db_);
  if (!transaction.began())
    return false;
  sql::Statement insert =
      db_.prepare("INSERT INTO item_list(title, price, address, offer_id) VALUES(?1, ?2, ?3, ?4)");
  for (const ItemRow& row : rows) {
    insert.bind(1, row.title).bind(2, row.price).bind(3, row.address).bind(4, row.offer_id);
    if (!insert.run())
      return false;
  }
  return transaction.commit();
}

// Clears and refills the list in one transaction, so a failed insert does not commit a half-filled
// list. Positions start again at 1, and empty input empties the list.
bool Workspace::replace_list(const std::vector<ItemRow>& rows) {
  std::lock_guard lock(mutex_);
  sql::Transaction transaction(db_);
  if (!transaction.began() || !db_.exec("DELETE FROM item_list"))
    return false;
  sql::Statement insert = db_.prepare("INSERT INTO item_list(position, title, price, address, "
                                      "offer_id) VALUES(?1, ?2, ?3, ?4, ?5)");
  std::int64_t position = 1;
  for (const ItemRow& row : rows) {
    insert.bind(1, position++)
        .bind(2, row.title)
        .bind(3, row.price)
        .bind(4, row.address)
        .bind(5, row.offer_id);
    if (!insert.run())
      return false;
  }
  return transaction.commit();
}

// Writes the run and its items in one transaction, so that a run cannot be stored without its
// items. The items keep the column default, pending, until record_item updates them. Zero can
// stand for failure because SQLite numbers these rows from 1.
std::int64_t Workspace::begin_run(const RunStart& start) {
  std::lock_guard lock(mutex_);
  sql::Transaction transaction(db_);
  if (!transaction.began())
    return 0;
  // A new run on a package gives up the unfinished one before it.
  sql::Statement abandon =
      db_.prepare("UPDATE runs SET state = ?1 WHERE package = ?2 AND state = ?3");
  abandon.bind(1, kRunAbandoned).bind(2, start.package).bind(3, kRunOpen);
  sql::Statement insert = db_.prepare("INSERT INTO runs(package, package_type, settings, started, "
                                      "total) VALUES(?1, ?2, ?3, ?4, ?5)");
  insert.bind(1, start.package)
      .bind(2, start.package_type)
      .bind(3, start.settings)
      .bind(4, now_text())
      .bind(5, static_cast<int>(start.items.size()));
  // The order matters: the update matches every open run of the package, so run after the insert
  // it would abandon the new run too. With run 7 open, 7 becomes abandoned and 8 is the open one.
  if (!abandon.run() || !insert.run())
    return 0;
  // Read before the items go in, because each of those inserts changes the last insert id as well.
  const std::int64_t run_id = db_.last_insert_id();
  sql::Statement item =
      db_.prepare("INSERT INTO run_items(run_id, item_number, title, price, address, offer_id) "
                  "VALUES(?1, ?2, ?3, ?4, ?5, ?6)");
  // Item numbers start at 1 and follow the order of start.items; write_items finds its row by run
  // id and this number.
  int number = 1;
  for (const ItemRow& row : start.items) {
    item.bind(1, run_id)
        .bind(2, number++)
        .bind(3, row.title)
        .bind(4, row.price)
        .bind(5, row.address)
        .bind(6, row.offer_id);
    if (!item.run())
      return 0;
  }
  return transaction.commit() ? run_id : 0;
}

// Items that finish while another worker commits wait for that commit to end
// and then go in together, in one transaction: a commit of a few items costs
// little more than a commit of one. Each caller still returns only once its
// own item is in the database (or failed to go in).
bool Workspace::record_item(std::int64_t run_id, const FinishedItem& item) {
  std::unique_lock lock(batch_mutex_);
  if (!open_batch_)
    open_batch_ = std::make_shared<ItemBatch>();
  // Held as a shared pointer because the writer takes the batch out of open_batch_, while this
  // caller still needs its result.
  const std::shared_ptr<ItemBatch> mine = open_batch_;
  mine->items.push_back({run_id, &item});
  if (writing_batch_) {
    // The condition variable serves all batches, so a wake-up may be for another one; the flag of
    // the caller's own batch decides.
    batch_written_.wait(lock, [&mine] { return mine->written; });
    return mine->ok;
  }
  // Nobody was writing, so the open batch holds just this caller's item, and the first pass of the
  // loop settles mine.
  writing_batch_ = true;
  while (open_batch_) {
    // Taking the batch out under the lock closes it: later callers find none open and start the
    // next.
    const std::shared_ptr<ItemBatch> batch = std::move(open_batch_);
    open_batch_.reset();
    // Released during the commit so that other workers can queue up meanwhile; holding it would
    // leave nothing to group.
    lock.unlock();
    const bool ok = write_items(batch->items);
    lock.lock();
    batch->written = true;
    batch->ok = ok;
    batch_written_.notify_all();
  }
  // Cleared under the same lock that saw no open batch, so an item cannot join a batch that nobody
  // will write.
  writing_batch_ = false;
  return mine->ok;
}

// Called by record_item without the batch lock. The first failing row ends the whole batch before
// its commit. Items may belong to different runs, as each carries its own run id.
bool Workspace::write_items(const std::vector<QueuedItem>& items) {
  std::lock_guard lock(mutex_);
  sql::Transaction transaction(db_);
  if (!transaction.began())
    return false;
  // Compiled once for the run: a run of a thousand items asks for it a thousand times.
  static const std::string kUpdate =
      "UPDATE run_items SET outcome = ?1, package_row = ?2, pictures = ?3, finished = ?4, "
      "snapshot = ?7 WHERE run_id = ?5 AND item_number = ?6";
  sql::Statement* const kept = db_.prepared(kUpdate);
  if (!kept)
    return false;
  // One time for the whole batch, so items committed together share it.
  const std::string finished = now_text();
  for (const QueuedItem& queued : items) {
    const FinishedItem& item = *queued.item;
    sql::Statement& update = *kept;
    update.bind(1, item.succeeded ? kItemSucceeded : kItemFailed)
        .bind(2, item.package_row)
        .bind(3, join_lines(item.picture_files))
        .bind(4, finished)
        .bind(5, queued.run_id)
        .bind(6, item.item_number);
    // SQLite keeps bound values from one execution to the next, so without the explicit null an
    // item could take over the snapshot of the item before it.
    if (item.snapshot)
      update.bind(7, encode_snapshot(*item.snapshot));
    else
      update.bind_null(7);
    if (!update.run())
      return false;
  }
  return transaction.commit();
}

bool Workspace::finish_run(std::int64_t run_id, const std::string& package_path,
                           const RunReport& report) {
  std::lock_guard lock(mutex_);
  sql::Transaction transaction(db_);
  if (!transaction.began())
    return false;
  // The counts come from the report here, whereas runs() counts the outcomes in run_items.
  sql::Statement update = db_.prepare("UPDATE runs SET state = ?1, ended = ?2, succeeded = ?3, "
                                      "failed = ?4 WHERE id = ?5");
  update.bind(1, kRunFinished)
      .bind(2, now_text())
      .bind(3, report.succeeded)
      .bind(4, report.failed)
      .bind(5, run_id);
  // The offers are generated once their package is there.
  sql::Statement history = db_.prepare(
      "INSERT INTO history(offer_id, title, price, package, generated, run_id, address, snapshot) "
      "SELECT offer_id, title, price, ?1, COALESCE(finished, ?2), run_id, address, snapshot "
      "FROM run_items "
      "WHERE run_id = ?3 AND outcome = ?4 ORDER BY item_number");
  // COALESCE uses the current time only for an item without a finish time. Rows go in by item
  // number, so the history ids follow the order of the run.
  history.bind(1, package_path).bind(2, now_text()).bind(3, run_id).bind(4, kItemSucceeded);
  // With an empty package path the run is still marked finished, but its items do not enter the
  // history.
  if (!update.run() || (!package_path.empty() && !history.run()))
    return false;
  return transaction.commit();
}

// The caller must hold mutex_, which is not recursive, so locking here would deadlock. A run that
// is finished, abandoned or absent gives nothing.
std::optional<UnfinishedRun> Workspace::load_run(std::int64_t run_id) {
  sql::Statement run =
      db_.prepare("SELECT package, package_type, settings FROM runs WHERE id = ?1 AND state = ?2");
  run.bind(1, run_id).bind(2, kRunOpen);
  if (!run.step())
    return std::nullopt;
  UnfinishedRun unfinished;
  unfinished.id = run_id;
  unfinished.start.package = run.text(0);
  unfinished.start.package_type = static_cast<int>(run.integer(1));
  unfinished.start.settings = run.text(2);
  sql::Statement items =
      db_.prepare("SELECT item_number, title, price, address, offer_id, outcome, package_row, "
                  "pictures, snapshot FROM run_items WHERE run_id = ?1 ORDER BY item_number");
  items.bind(1, run_id);
  // Each item goes into start.items, and those with an outcome into resume.finished too. Of five
  // items with 1, 2 and 4 done, finished holds three entries and the other two are left to do.
  while (items.step()) {
    ItemRow row{items.text(1), items.text(2), items.text(3), items.text(4)};
    const int outcome = static_cast<int>(items.integer(5));
    if (outcome != kItemPending)
      unfinished.resume.finished.push_back(
          FinishedItem{static_cast<int>(items.integer(0)), row, outcome == kItemSucceeded,
                       items.text(6), split_lines(items.text(7)), decode_snapshot(items.text(8))});
    // The move comes last because the finished entry above still needs the row's texts.
    unfinished.start.items.push_back(std::move(row));
  }
  unfinished.resume.items = unfinished.start.items;
  return unfinished;
}

// Takes the newest run whatever its state and lets load_run reject it unless open. An older open
// run is thus not returned once a newer one has finished.
std::optional<UnfinishedRun> Workspace::unfinished_run(const std::string& package) {
  std::lock_guard lock(mutex_);
  sql::Statement latest = db_.prepare("SELECT id FROM runs WHERE package = ?1 ORDER BY id DESC");
  latest.bind(1, package);
  if (!latest.step())
    return std::nullopt;
  return load_run(latest.integer(0));
}

std::optional<UnfinishedRun> Workspace::latest_unfinished_run() {
  std::lock_guard lock(mutex_);
  // Here the state is part of the query, so finished and abandoned runs are passed over to reach
  // an older open one.
  sql::Statement latest =
      db_.prepare("SELECT id FROM runs WHERE state = ?1 ORDER BY id DESC LIMIT 1");
  latest.bind(1, kRunOpen);
  if (!latest.step())
    return std::nullopt;
  return load_run(latest.integer(0));
}

bool Workspace::abandon_run(std::int64_t run_id) {
  std::lock_guard lock(mutex_);
  // The state condition keeps a finished run from being turned into an abandoned one.
  sql::Statement update = db_.prepare("UPDATE runs SET state = ?1 WHERE id = ?2 AND state = ?3");
  update.bind(1, kRunAbandoned).bind(2, run_id).bind(3, kRunOpen);
  return update.run();
}

// Oldest first. An abandoned run also comes out with finished false and no end time, so the
// summary alone does not tell it from an open run.
std::vector<RunSummary> Workspace::runs() {
  std::lock_guard lock(mutex_);
  std::vector<RunSummary> runs;
  // An unfinished run counts its outcomes so far.
  sql::Statement query = db_.prepare(
      "SELECT r.id, r.started, COALESCE(r.ended, ''), r.package, r.package_type, r.total, "
      "(SELECT COUNT(*) FROM run_items i WHERE i.run_id = r.id AND i.outcome = ?1), "
      "(SELECT COUNT(*) FROM run_items i WHERE i.run_id = r.id AND i.outcome = ?2), r.state "
      "FROM runs r ORDER BY r.id");
  query.bind(1, kItemSucceeded).bind(2, kItemFailed);
  while (query.step())
    runs.push_back(
        RunSummary{query.integer(0), query.text(1), query.text(2), query.text(3),
                   static_cast<int>(query.integer(4)), static_cast<int>(query.integer(5)),
                   static_cast<int>(query.integer(6)), static_cast<int>(query.integer(7)),
                   query.integer(8) == kRunFinished});
  return runs;
}

// Oldest generation first, as history ids grow with each insert.
std::vector<GeneratedOffer> Workspace::offer_history(const std::string& offer_id) {
  std::lock_guard lock(mutex_);
  std::vector<GeneratedOffer> offers;
  sql::Statement query = db_.prepare("SELECT offer_id, title, price, package, generated, run_id "
                                     "FROM history WHERE offer_id = ?1 ORDER BY id");
  query.bind(1, offer_id);
  while (query.step())
    offers.push_back(GeneratedOffer{query.text(0), query.text(1), query.text(2), query.text(3),
                                    query.text(4), query.integer(5)});
  return offers;
}

bool Workspace::generated_before(const std::string& offer_id) {
  std::lock_guard lock(mutex_);
  sql::Statement query = db_.prepare("SELECT 1 FROM history WHERE offer_id = ?1 LIMIT 1");
  query.bind(1, offer_id);
  return query.step();
}

// The result follows the order of the ids asked for and can be shorter: asking for B, A, an empty
// id and B again, with no history for A, gives one entry, for B.
std::vector<GeneratedOffer>
Workspace::latest_generations(const std::vector<std::string>& offer_ids) {
  std::lock_guard lock(mutex_);
  std::vector<GeneratedOffer> offers;
  std::unordered_set<std::string> asked;
  sql::Statement query =
      db_.prepare("SELECT offer_id, title, price, package, generated, run_id FROM history "
                  "WHERE offer_id = ?1 ORDER BY id DESC LIMIT 1");
  for (const std::string& offer_id : offer_ids) {
    // insert reports false for an id already seen, so each offer is looked up once.
    if (offer_id.empty() || !asked.insert(offer_id).second)
      continue;
    // SQLite refuses new bindings on a statement that has been stepped and not yet reset.
    query.reset();
    query.bind(1, offer_id);
    if (query.step())
      offers.push_back(GeneratedOffer{query.text(0), query.text(1), query.text(2), query.text(3),
                                      query.text(4), query.integer(5)});
  }
  return offers;
}

void WorkspaceJournal::continue_run(std::int64_t run_id) {
  std::lock_guard lock(mutex_);
  run_id_ = run_id;
}

std::int64_t WorkspaceJournal::run_id() const {
  std::lock_guard lock(mutex_);
  return run_id_;
}

// Replaces the current id, so the items that follow go to the new run. If begin_run fails the id
// becomes 0, and later events are dropped without stopping the generation.
void WorkspaceJournal::run_started(const RunStart& start) {
  const std::int64_t id = workspace_.begin_run(start);
  // Locked only after the database write, so run_id() does not wait for it.
  std::lock_guard lock(mutex_);
  run_id_ = id;
}

void WorkspaceJournal::item_finished(const FinishedItem& item) {
  // run_id() gives the lock back before record_item runs. Holding it there would let workers in
  // one at a time, and their items could no longer share a commit.
  const std::int64_t id = run_id();
  if (id != 0)
    workspace_.record_item(id, item);
}

void WorkspaceJournal::run_finished(const std::string& package_path, const RunReport& report) {
  const std::int64_t id = run_id();
  if (id != 0)
    workspace_.finish_run(id, package_path, report);
}

} // namespace kestrani
