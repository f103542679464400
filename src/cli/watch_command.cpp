/*
 * Carries one watch from its options to an exit code. It checks the options and paths, picks the
 * earlier offers from the workspace, loads credentials, and then polls an OfferWatch until it
 * ends, redrawing progress and passing on interrupts. The outcomes of a finished watch become a
 * summary, a report file and the exit code; an interrupted one leaves before any report is
 * written. Local checks come first, so bad input is refused before credentials are asked for.
 */
#include "cli/watch_command.h"

#include "cli/command_support.h"
#include "cli/exit_codes.h"
#include "cli/interrupt.h"
#include "cli/progress_bar.h"
#include "core/app_state.h"
#include "core/file_io.h"
#include "generation/offer_watch.h"
#include "shell/endpoints.h"
#include "shell/home_folder.h"
#include "shell/startup.h"
#include "workspace/workspace.h"

#include <chrono>
#include <filesystem>

namespace kestrani::cli {
namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

// Paces the polling loop: how soon an interrupt or a new pause notice is noticed, and how often
// the progress line is redrawn.
constexpr milliseconds kTick{200};

// "YYYY-MM-DD" with a month and day that can be.
bool is_day(const std::string& text) {
  // The length test comes first because the indexing here and below relies on ten characters.
  if (text.size() != 10 || text[4] != '-' || text[7] != '-')
    return false;
  for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
    if (text[i] < '0' || text[i] > '9')
      return false;
  // Only digits are left at these positions, so stoi cannot throw.
  const int month = std::stoi(text.substr(5, 2));
  const int day = std::stoi(text.substr(8, 2));
  return month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

} // namespace

int run_watch(const std::string& home_option, const WatchOptions& options, Console& console) {
  // Giving none of the three is allowed. --all matters only for this count, as it leads to the
  // same default WatchSelection as giving none.
  const int selections =
      (options.package.empty() ? 0 : 1) + (options.since.empty() ? 0 : 1) + (options.all ? 1 : 0);
  if (selections > 1) {
    console.error(std::string(kErrorPrefix) +
                  "--package, --since and --all cannot be given together");
    return kExitBadInput;
  }
  if (!options.since.empty() && !is_day(options.since)) {
    console.error(std::string(kErrorPrefix) + "--since " + options.since +
                  " is no day (YYYY-MM-DD, e.g. 2024-05-01)");
    return kExitBadInput;
  }
  std::string home;
  if (!prepare_home_folder(home_option, console, home))
    return kExitBadInput;
  const std::string report = options.report.empty() ? home + "/watch-report.csv" : options.report;
  // Checked before the offers are asked, so an unusable report path does not cost a whole run.
  if (!check_output_file("the report file", report, console))
    return kExitBadInput;

  Workspace workspace;
  if (!open_workspace(home, workspace, console))
    return kExitWriteFailed;
  WatchSelection selection;
  if (!options.package.empty()) {
    // As generate keeps the package's path; a path that cannot be made
    // absolute is looked for as given.
    std::error_code ec;
    selection = {WatchSelection::By::package, package_file_path(options.package, ec)};
  } else if (!options.since.empty()) {
    selection = {WatchSelection::By::since, options.since};
  }
  // An empty selection ends the command here, before credentials are needed.
  std::vector<WatchTarget> targets = workspace.watch_targets(selection);
  if (targets.empty()) {
    console.error(std::string(kErrorPrefix) +
                  (selection.by == WatchSelection::By::package
                       ? "no offer of the package " + selection.value + " was generated"
                   : selection.by == WatchSelection::By::since
                       ? "no offer was generated since " + selection.value
                       : std::string("no offer was generated yet (see kestrani-cli history)")));
    return kExitRefused;
  }

  AppState state;
  network_settings_for_run(home, options.network);
  const Endpoints endpoints = load_endpoints(endpoints_file_path(home));
  ConsoleMessageSink messages(console);
  if (!start_with_credentials(state, endpoints, home, messages, console))
    return kExitNoCredential;

  InterruptHandler interrupt;
  // Declared after state and interrupt, so it is destroyed before them; the watch works on state.
  OfferWatch watch(state, WatchSettings{endpoints.api_gateway_host});
  // An interrupt that has already arrived skips start() altogether. A start() that returns false
  // is reported in the same way.
  if (InterruptHandler::requested() || !watch.start(std::move(targets))) {
    console.error(std::string(kErrorPrefix) + "stopped; no report was written");
    return kExitInterrupted;
  }
  const auto started = steady_clock::now();
  std::string notice;
  while (!watch.wait_until_ended(kTick)) {
    // stop() does not leave the loop: polling goes on until the watch reports its end, so its
    // counts and stopped() are read only after that.
    if (InterruptHandler::requested())
      watch.stop();
    // A notice is printed only when its text changes, not on each tick. An empty notice is
    // remembered too, so the same pause is announced again if it returns later.
    if (std::string now = watch.pause_notice(); now != notice) {
      if (!now.empty())
        console.error(std::string(kErrorPrefix) + now);
      notice = std::move(now);
    }
    const double elapsed = std::chrono::duration<double>(steady_clock::now() - started).count();
    console.progress(progress_line(watch.done(), watch.total(), elapsed));
  }
  // The loop body is skipped once the watch has ended, so the final counts are drawn here.
  const double elapsed = std::chrono::duration<double>(steady_clock::now() - started).count();
  console.progress(progress_line(watch.done(), watch.total(), elapsed));
  console.end_progress();
  if (watch.stopped()) {
    // Nothing is kept of a stopped watch: the next one asks every offer again
    // and compares with the same records.
    console.error(std::string(kErrorPrefix) + "stopped after " + std::to_string(watch.done()) +
                  " of " + std::to_string(watch.total()) + " offers; no report was written");
    return kExitInterrupted;
  }

  const std::vector<WatchOutcome> outcomes = watch.outcomes();
  const WatchCounts counts = count_outcomes(outcomes);
  // Printed before the report is written, so the counts reach the user even when the write fails.
  console.print(watch_summary(counts));
  std::string error;
  if (!write_file_atomically(report, watch_report_text(outcomes), &error)) {
    console.error(std::string(kErrorPrefix) + "the report " + report + " cannot be written (" +
                  error + ")");
    return kExitWriteFailed;
  }
  console.print("报告：" + report + "\n");
  // Unanswered offers only add this message; the exit code below comes from watch_found_changes.
  if (counts.not_answered > 0)
    console.error(std::string(kErrorPrefix) + std::to_string(counts.not_answered) +
                  " offers did not answer; the report lists them, a later watch asks again");
  return watch_found_changes(counts) ? kExitWatchChanged : kExitOk;
}

} // namespace kestrani::cli
