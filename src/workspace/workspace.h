#pragma once

#include "core/app_state.h"
#include "core/clock.h"
#include "generation/completion_report.h"
#include "generation/run_journal.h"
#include "generation/watch_report.h"
#include "workspace/sqlite.h"

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace kestrani {

// A past or unfinished run, as `history` lists it.
struct RunSummary {
  std::int64_t id = 0;
  std::string started;
  std::string ended; // "" while unfinished
  std::string package;
  int package_type = 0;
  int items = 0;
  int succeeded = 0;
  int failed = 0;
  bool finished = false;
};

// One offer that went into a package.
struct GeneratedOffer {
  std::string offer_id;
  std::string title;
  std::string price;
  std::string package;
  std::string generated; // the time its item finished
  std::int64_t run_id = 0;
};

// Which generated offers the supplier watch asks about.
struct WatchSelection {
  enum class By { all, package, since };
  By by = By::all;
  std::string value; // the package path, or the first day ("YYYY-MM-DD")
};

// A run that was cut short, as it can be taken up again.
struct UnfinishedRun {
  std::int64_t id = 0;
  RunStart start;
  ResumePoint resume;
};

// The workspace: one SQLite database in the home folder keeping the item list,
// every run with its items' outcomes, and the history of generated offers.
// Nothing else in the program speaks SQL. One connection, every call one step
// under the workspace's lock; writes are short transactions.
class Workspace {
public:
  static constexpr int kSchemaVersion = 2;
  static constexpr const char* kFileName = "workspace.sqlite";

  explicit Workspace(const Clock& clock = system_clock()) : clock_(clock) {}
  Workspace(const Workspace&) = delete;
  Workspace& operator=(const Workspace&) = delete;

  // Opens (creating or upgrading) the database at path. A file that cannot be
  // opened, is damaged or is of a later version is renamed aside with the time
  // in its name and a new one started; notice then names both files. False
  // only when not even a new one could be started (notice says why).
  bool open(const std::string& path, std::string* notice = nullptr);
  bool is_open() const;
  const std::string& path() const { return path_; }

  // The kept item list.
  std::vector<ItemRow> list_rows();
  bool append_list_rows(const std::vector<ItemRow>& rows);
  bool replace_list(const std::vector<ItemRow>& rows);

  // Runs. begin_run returns the new run's id (0 on failure).
  std::int64_t begin_run(const RunStart& start);
  bool record_item(std::int64_t run_id, const FinishedItem& item);
  bool finish_run(std::int64_t run_id, const std::string& package_path, const RunReport& report);
  // The latest run of the package when it is unfinished.
  std::optional<UnfinishedRun> unfinished_run(const std::string& package);
  // The latest unfinished run of any package, if any.
  std::optional<UnfinishedRun> latest_unfinished_run();
  // Marks an unfinished run as given up: it is not offered again.
  bool abandon_run(std::int64_t run_id);
  std::vector<RunSummary> runs();

  // History of generated offers.
  std::vector<GeneratedOffer> offer_history(const std::string& offer_id);
  bool generated_before(const std::string& offer_id);
  // The latest generation of each of these offers (absent ones left out).
  std::vector<GeneratedOffer> latest_generations(const std::vector<std::string>& offer_ids);

  // The supplier watch's offers: each offer's latest generation within the
  // selection, with the snapshot kept of it (none for generations made
  // before snapshots were kept), by offer id. watch_targets.cpp.
  std::vector<WatchTarget> watch_targets(const WatchSelection& selection);

private:
  bool open_file(const std::string& path, std::string* error);
  bool migrate(std::string* error);
  std::optional<UnfinishedRun> load_run(std::int64_t run_id);
  std::string now_text() const;

  // An item waiting to be committed with others (see record_item).
  struct QueuedItem {
    std::int64_t run_id = 0;
    const FinishedItem* item = nullptr; // its caller waits until it is written
  };
  struct ItemBatch {
    std::vector<QueuedItem> items;
    bool written = false;
    bool ok = false;
  };
  bool write_items(const std::vector<QueuedItem>& items);

  const Clock& clock_;
  mutable std::mutex mutex_;
  sql::Database db_;
  // The items' group commit: the batch still open, and whether a caller is
  // writing one now.
  std::mutex batch_mutex_;
  std::condition_variable batch_written_;
  std::shared_ptr<ItemBatch> open_batch_;
  bool writing_batch_ = false;
  std::string path_;
};

// The workspace file in a home folder.
std::string workspace_file_path(const std::string& home);

// The run journal a generation runner tells: each finished item goes into the
// workspace in one transaction.
class WorkspaceJournal final : public RunJournal {
public:
  explicit WorkspaceJournal(Workspace& workspace) : workspace_(workspace) {}

  // The next run goes on the unfinished run with this id instead of starting
  // a new one.
  void continue_run(std::int64_t run_id);
  std::int64_t run_id() const;

  void run_started(const RunStart& start) override;
  void item_finished(const FinishedItem& item) override;
  void run_finished(const std::string& package_path, const RunReport& report) override;

private:
  Workspace& workspace_;
  mutable std::mutex mutex_;
  std::int64_t run_id_ = 0;
};

} // namespace kestrani
