#pragma once

#include "collection/crawler.h"
#include "core/app_state.h"
#include "core/message_sink.h"
#include "generation/generation_runner.h"
#include "generation/run_controls.h"
#include "shell/endpoints.h"
#include "shell/log_file.h"
#include "shell/package_checker.h"
#include "shell/supplier_watch.h"
#include "workspace/list_keeper.h"
#include "workspace/workspace.h"

#include <memory>
#include <optional>
#include <string>

namespace kestrani {

// Everything one running program works with: its home folder and endpoints,
// the shared state with its log file, the run buttons, the crawls, the
// generation runner, the supplier watch and the package checks.
// The window and its tests build one; destroying it stops every crawl, run and
// watch check, waits for a package check, and joins their threads.
//
// With a home folder, the session works in its workspace: the list of the last
// session is back in the state, every change of it is kept, and every run is
// journalled so that one cut short can go on.
class Session {
public:
  Session(std::string home_folder, Endpoints endpoints, MessageSink& messages);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  const std::string& home_folder() const { return home_folder_; }
  const Endpoints& endpoints() const { return endpoints_; }
  std::string options_file() const;

  AppState& state() { return state_; }
  // Every log line of this program, on disk (logs/ in the home folder).
  const LogFile& log_file() const { return log_file_; }
  RunControls& run_controls() { return run_controls_; }
  CrawlJobs& crawls() { return crawls_; }
  GenerationRunner& runner() { return runner_; }
  // The supplier watch over every offer generated in the workspace.
  SupplierWatch& supplier_watch() { return supplier_watch_; }
  // "检查数据包" of a finished run's package.
  PackageChecker& package_checker() { return package_checker_; }
  // The workspace; not open when there is no home folder or no file could be had.
  Workspace& workspace() { return workspace_; }
  WorkspaceJournal& journal() { return journal_; }
  // What opening the workspace had to say (a damaged file set aside); "" when nothing.
  const std::string& workspace_notice() const { return workspace_notice_; }
  // Commits the list's changes so far now.
  void keep_list();

  // The unfinished run of the package, or with "" the latest unfinished run
  // of any package; none while a run goes on.
  std::optional<UnfinishedRun> unfinished_run(const std::string& package = "");
  // "上次的生成未完成（已完成 N/M 个宝贝），是否继续？"
  static std::string resume_question(const UnfinishedRun& run);
  // Continues the run: its package becomes the save path, its settings hold in
  // memory, and only its unfinished items are fetched. True when it started.
  bool resume_run(const UnfinishedRun& run);
  // The user does not want it continued: it is not offered again.
  void decline_resume(const UnfinishedRun& run);
  // When and into which package the offer was generated last ("" for never).
  std::string generated_text(const std::string& offer_id);

  // Ends every crawl, run and watch check without writing anything, waits
  // for a package check under way, and joins their threads: the program is
  // about to end.
  void stop_everything();

private:
  const std::string home_folder_;
  const Endpoints endpoints_;
  LogFile log_file_; // before state_: the state's observer writes to it
  AppState state_;
  Workspace workspace_;
  WorkspaceJournal journal_{workspace_};
  std::string workspace_notice_;
  RunControls run_controls_;
  CrawlJobs crawls_;
  GenerationRunner runner_;
  SupplierWatch supplier_watch_;
  PackageChecker package_checker_;
  std::unique_ptr<ListKeeper> keeper_; // goes first: it watches state_
};

} // namespace kestrani
