#pragma once

#include "collection/crawler.h"
#include "core/app_state.h"
#include "core/message_sink.h"
#include "generation/generation_runner.h"
#include "generation/run_controls.h"
#include "shell/endpoints.h"
#include "shell/log_file.h"

#include <string>

namespace kestrani {

// Everything one running program works with: its home folder and endpoints,
// the shared state with its log file, the run buttons, the crawls and the
// generation runner.
// The window and its tests build one; destroying it stops every crawl and run
// and joins their threads.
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

  // Ends every crawl and run without writing anything and joins their
  // threads: the program is about to end.
  void stop_everything();

private:
  const std::string home_folder_;
  const Endpoints endpoints_;
  LogFile log_file_; // before state_: the state's observer writes to it
  AppState state_;
  RunControls run_controls_;
  CrawlJobs crawls_;
  GenerationRunner runner_;
};

} // namespace kestrani
