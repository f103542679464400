/*
 * Turns a list file, or the stored rows of an unfinished run, into a package. Paths, home folder
 * and listing rules are checked first, so bad input ends the command before credentials are asked
 * for. Settings then go into an AppState in layers: settings file, command line, and for a
 * continued run the values it started with. The runner works in the background while this thread
 * polls for Ctrl-C and draws progress. The runner's report comes back through an observer, and its
 * absence means the run was cut short.
 */
#include "cli/generate_command.h"

#include "cli/command_support.h"
#include "cli/exit_codes.h"
#include "cli/interrupt.h"
#include "cli/progress_bar.h"
#include "collection/list_file.h"
#include "core/app_state.h"
#include "core/file_io.h"
#include "core/ini_file.h"
#include "core/save_path.h"
#include "core/utf8.h"
#include "generation/completion_report.h"
#include "generation/generation_runner.h"
#include "generation/listing_rules.h"
#include "generation/run_controls.h"
#include "shell/endpoints.h"
#include "shell/home_folder.h"
#include "shell/settings_page.h"
#include "shell/startup.h"
#include "workspace/workspace.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <optional>

namespace kestrani::cli {
namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

// How often the wait loop looks at Ctrl-C and redraws the progress bar.
constexpr milliseconds kTick{200};

// The settings file first, then whatever the command line says, in memory only.
void apply_settings(AppState& state, const std::string& home, const GenerateOptions& options) {
  SettingsPage page(state);
  load_download_settings(page, options_file_path(home));
  if (options.package_type)
    state.set_package_type(*options.package_type);
  // Tests whether the option was given, not its value: an explicit false overrides a true from the
  // settings file, and an absent option leaves the file's value alone.
  if (options.desc_pictures)
    state.set_download_desc_pictures(*options.desc_pictures);
  if (options.taobao_only)
    state.set_taobao_space_only(*options.taobao_only);
  if (options.fail_mode)
    state.set_desc_picture_failure_mode(*options.fail_mode);
}

// The settings file's listing rules, then the command line's for this run.
// Prints one line and returns false for a value that is no rule.
bool listing_rules(const std::string& home, const GenerateOptions& options, Console& console,
                   ListingRules& rules) {
  rules = load_listing_rules(IniFile::load(options_file_path(home)));
  // Always returns false, so a check below can print its message and leave in one statement.
  auto refuse = [&console](const std::string& text) {
    console.error(std::string(kErrorPrefix) + text);
    return false;
  };
  if (options.markup) {
    // The value is held as a whole number of hundredths, so no floating point enters the prices:
    // 12.5 percent becomes 1250.
    const auto markup = parse_hundredths(*options.markup);
    if (!markup)
      return refuse("--markup " + *options.markup +
                    " is no percent (a number like 30 or 12.5, at most two decimals)");
    rules.prices.markup_hundredths = *markup;
  }
  if (options.add) {
    // Same form as the markup, but an amount: 0.5 becomes 50 cents.
    const auto add = parse_hundredths(*options.add);
    if (!add)
      return refuse("--add " + *options.add +
                    " is no amount (a number like 5 or 0.5, at most two decimals)");
    rules.prices.add_cents = *add;
  }
  if (options.rounding)
    rules.prices.rounding = parse_rounding(*options.rounding).value_or(PriceRounding::None);
  // An empty prefix that was given still counts: it removes the one from the settings file. The
  // suffix works the same way.
  if (options.title_prefix)
    rules.titles.prefix = *options.title_prefix;
  if (options.title_suffix)
    rules.titles.suffix = *options.title_suffix;
  if (!options.title_replace_file.empty()) {
    if (!check_input_file("the title replacement file", options.title_replace_file, console))
      return false;
    Bytes text;
    if (!read_file(options.title_replace_file, text))
      return refuse("the title replacement file " + options.title_replace_file + " cannot be read");
    // A UTF-8 byte order mark is dropped before parsing; left in, its three bytes would become
    // part of the first line and that replacement would not match.
    if (text.starts_with("\xEF\xBB\xBF"))
      text.erase(0, 3);
    if (!is_valid_utf8(text))
      return refuse("the title replacement file " + options.title_replace_file +
                    " is not UTF-8 text");
    std::string error;
    if (!parse_replacement_lines(text, rules.titles.replacements, &error))
      return refuse("the title replacement file " + options.title_replace_file + ": " + error);
  }
  return true;
}

// The package path as the save dialog would take it: absolute (the description's
// local picture links name absolute paths), ".csv" added to a name without any dot.
// Prints one line and returns false for a name with nothing before its first dot.
bool package_path(const std::string& given, Console& console, std::string& path) {
  std::error_code ec;
  path = package_file_path(given, ec);
  if (ec) {
    console.error(std::string(kErrorPrefix) + "the package file " + given + " cannot be used");
    return false;
  }
  // The base name ends at the first dot, so a name such as .csv has an empty one and would leave
  // the picture folder without a name.
  if (split_save_path(path).base_name.empty()) {
    console.error(std::string(kErrorPrefix) + "the package file " + given +
                  " has no name before its first dot (请检查文件名是否正确！)");
    return false;
  }
  return true;
}

// The pictures go to the folder named like the package beside it: a run that
// could not write them there is refused before anything is asked for.
bool check_picture_folder(const std::string& package, Console& console) {
  const SavePathParts parts = split_save_path(package);
  const std::string folder = parts.folder + parts.base_name;
  std::error_code ec;
  // Must be looked at before the folder is prepared, because afterwards it exists in both cases
  // and a folder of the user's could not be told from one made here.
  const bool existed = std::filesystem::exists(folder, ec);
  std::string error;
  if (prepare_picture_folder(folder, &error)) {
    // The run makes it again when it starts; a run refused later leaves nothing behind.
    if (!existed)
      std::filesystem::remove(folder, ec);
    return true;
  }
  console.error(std::string(kErrorPrefix) + "the picture folder " + folder +
                " cannot be created or written (" + error + ")");
  return false;
}

} // namespace

int run_generate(const std::string& home_option, const GenerateOptions& options, Console& console) {
  // A continued run takes its rows from the workspace, so a list file is not required with resume.
  if (!options.resume && !check_input_file("the list file", options.list_file, console))
    return kExitBadInput;
  std::string package;
  // The order matters: package_path fills package only after the output check passed. Without a
  // given path package stays empty, and the path held by the state is used later.
  if (!options.package.empty() &&
      (!check_output_file("the package file", options.package, console) ||
       !package_path(options.package, console, package)))
    return kExitBadInput;
  std::string home;
  if (!prepare_home_folder(home_option, console, home))
    return kExitBadInput;
  if (!package.empty() && !check_picture_folder(package, console))
    return kExitBadInput;
  ListingRules rules;
  if (!listing_rules(home, options, console, rules))
    return kExitBadInput;

  // Without a workspace the run still goes on; it only cannot be continued later.
  Workspace workspace;
  // Remembered because the journal, the lookup of earlier offers and resume all depend on an open
  // workspace.
  const bool kept = open_workspace(home, workspace, console);
  if (!kept)
    console.error(std::string(kErrorPrefix) +
                  "this run is not kept in the workspace and cannot be continued if cut short");
  std::optional<UnfinishedRun> unfinished;
  if (options.resume) {
    // The run is looked up by the absolute path made above, not by the text as typed. With no open
    // workspace nothing is found and resume is refused.
    if (kept)
      unfinished = workspace.unfinished_run(package);
    if (!unfinished) {
      console.error(std::string(kErrorPrefix) + "the package " + package +
                    " has no unfinished run to continue");
      return kExitRefused;
    }
  }

  AppState state;
  const int log_subscription =
      state.subscribe_log([&](const std::string& text) { console.print(text); });
  // Declared after state, so it ends the subscription while state still exists, whichever return
  // below is taken. The runner and journal are declared later still and are gone before it, so log
  // lines from their shutdown reach the console.
  struct Unsubscribe {
    AppState& state;
    int id;
    ~Unsubscribe() { state.unsubscribe(id); }
  } unsubscribe{state, log_subscription};

  // Has to come before the block for a continued run, whose stored values overwrite these.
  apply_settings(state, home, options);
  network_settings_for_run(home, options.network);
  if (unfinished) {
    // A continued run goes on as it started, whatever the settings say now.
    const RunSettings settings = parse_run_settings(unfinished->start.settings);
    state.set_package_type(unfinished->start.package_type);
    state.set_download_desc_pictures(settings.desc_pictures);
    state.set_taobao_space_only(settings.taobao_only);
    // A stored mode of 0 is not applied; the mode set from the settings file or the command line
    // then stays.
    if (settings.fail_mode != 0)
      state.set_desc_picture_failure_mode(settings.fail_mode);
  }
  state.set_skip_generated(options.skip_generated);
  const Endpoints endpoints = load_endpoints(endpoints_file_path(home));
  ConsoleMessageSink messages(console);
  if (!start_with_credentials(state, endpoints, home, messages, console))
    return kExitNoCredential;
  // With no path given the state keeps its own, which is read back into package further down for
  // the messages.
  if (!package.empty())
    state.choose_save_path(package);

  std::vector<ItemRow> rows;
  if (unfinished) {
    // Copied, not moved: start_generation is handed the same resume data later.
    rows = unfinished->resume.items;
  } else if (!read_list_file(options.list_file, rows)) {
    console.error(std::string(kErrorPrefix) + "the list file " + options.list_file +
                  " cannot be read");
    return kExitBadInput;
  }
  // A line of separators only gives a row without an offer id: nothing to fetch.
  const bool any_offer = std::any_of(rows.begin(), rows.end(),
                                     [](const ItemRow& row) { return !row.offer_id.empty(); });
  // The rows are moved away here, so any_offer had to be worked out from them first.
  state.replace_rows(std::move(rows));
  if (!any_offer) {
    console.error(std::string(kErrorPrefix) + "the list file " + options.list_file +
                  " holds no offer (a line is title||offer id||price||address)");
    return kExitRefused;
  }

  WorkspaceJournal journal(workspace); // outlives the runner and its workers
  RunControls controls;
  std::mutex report_mutex;
  // Stays empty until the observer is called. After the wait this is what tells a run that reached
  // its end from one that was stopped.
  std::optional<RunReport> report;
  GenerationRunner runner(state, controls, messages,
                          GenerationSettings{endpoints.api_gateway_host, home});
  // The runner gets its own constant copy, shared by pointer, so nothing done to the local rules
  // can alter a run in progress.
  runner.set_listing_rules(std::make_shared<const ListingRules>(rules));
  // The lock is needed because the observer may be called on another thread than the one that
  // reads report after the wait. The lambda refers to locals declared before the runner, so they
  // outlive it.
  runner.set_report_observer([&](const RunReport& finished) {
    std::lock_guard lock(report_mutex);
    report = finished;
  });
  // Both hooks reach into workspace, so they are set only when it was opened. They must be in
  // place before the start, or the first offers would go by without them.
  if (kept) {
    runner.set_journal(&journal);
    runner.set_generated_before(
        [&workspace](const std::string& offer_id) { return workspace.generated_before(offer_id); });
  }
  // Gives the journal the id of the old run before any work starts, so what follows is recorded
  // under that run.
  if (unfinished)
    journal.continue_run(unfinished->id);

  package = state.save_path();
  // Run alone, this clears the signal flag. Inside the demo it shares the outer handler's flag, so
  // a Ctrl-C from an earlier step is already set and the check below ends the command before the
  // runner starts.
  InterruptHandler interrupt;
  if (InterruptHandler::requested()) {
    console.error(std::string(kErrorPrefix) + "stopped; no package was written");
    return kExitInterrupted;
  }
  // A null pointer means a new run; otherwise the runner is handed what the unfinished run left.
  if (!runner.start_generation(unfinished ? &unfinished->resume : nullptr))
    return kExitRefused; // the message sink has said why

  const auto started = steady_clock::now();
  // Fetched after the start, when the runner has a run to give. The shared pointer keeps its
  // counters and paths readable once the run has ended.
  const std::shared_ptr<const GenerationRun> run = runner.last_run();
  const int total = run ? run->total() : 0;
  auto items_done = [&run] { return run ? run->items_done() : 0; };
  // Each wait lasts up to 200 ms, so that is about how late a Ctrl-C is noticed. The flag stays
  // set, so the stop is asked for again on each tick until the run ends.
  while (!runner.wait_until_ended(kTick)) {
    if (InterruptHandler::requested())
      runner.stop_generation(); // a run already writing its file finishes
    const double elapsed = std::chrono::duration<double>(steady_clock::now() - started).count();
    console.progress(progress_line(items_done(), total, elapsed));
  }
  const double elapsed = std::chrono::duration<double>(steady_clock::now() - started).count();
  // Drawn once more because the loop draws only while the run goes on; without this the bar could
  // stay at the count of the last tick.
  console.progress(progress_line(items_done(), total, elapsed));
  console.end_progress();

  std::optional<RunReport> finished;
  {
    std::lock_guard lock(report_mutex);
    finished = report;
  }
  // The hint to continue is added only when the journal holds a run id, as a run without one could
  // not be found by resume.
  if (!finished) {
    console.error(std::string(kErrorPrefix) + "stopped; no package was written" +
                  (journal.run_id() != 0
                       ? "; kestrani-cli generate --resume --out " + package + " continues the run"
                       : std::string()));
    return kExitInterrupted;
  }
  console.print(report_total_text(*finished) + "\n" + report_succeeded_text(*finished) + "\n" +
                report_failed_text(*finished) + "\n");
  const std::string failed_list = run->failed_list_path();
  // Failed offers are reported but do not change the exit code: with 3 of 100 failed and the
  // package at its place, the command still returns 0.
  if (!failed_list.empty())
    console.error(std::string(kErrorPrefix) + std::to_string(run->failed_items().size()) +
                  " offers failed; their rows are in " + failed_list +
                  " (kestrani-cli generate --list " + failed_list + " runs them again)");

  // Where the package ended up alone decides the code: 0 for the asked path, 4 for the fallback
  // file, and 5 after the switch when there is none.
  switch (run->package_destination()) {
  case GenerationRun::PackageDestination::SavePath:
    return kExitOk;
  case GenerationRun::PackageDestination::Fallback:
    console.error(std::string(kErrorPrefix) + "the package could not be written to " + package +
                  "; it was written to " + run->package_path());
    return kExitFallbackOnly;
  case GenerationRun::PackageDestination::None:
    break;
  }
  console.error(std::string(kErrorPrefix) + "the package could not be written");
  return kExitWriteFailed;
}

} // namespace kestrani::cli
