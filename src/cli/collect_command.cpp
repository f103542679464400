/*
 * Collects offers from the given addresses into the workspace's item list or into a list file.
 * Paths are checked and the rows to keep are loaded into one AppState before the first address is
 * taken in. An intake thread then feeds addresses to the crawls, while the calling thread waits in
 * short ticks and passes an interrupt on to them. The growth of the row count since loading
 * decides between success and refusal. A list file is written only at the very end, after an
 * uninterrupted run that added rows.
 */
#include "cli/collect_command.h"

#include "cli/command_support.h"
#include "cli/exit_codes.h"
#include "cli/interrupt.h"
#include "collection/address_box.h"
#include "collection/address_intake.h"
#include "collection/collection_context.h"
#include "collection/crawler.h"
#include "collection/list_file.h"
#include "core/app_state.h"
#include "core/list_text.h"
#include "core/time_text.h"
#include "shell/endpoints.h"
#include "shell/home_folder.h"
#include "workspace/list_keeper.h"
#include "workspace/workspace.h"

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>

namespace kestrani::cli {
namespace {

// Both waiting loops wake at least this often to look at the interrupt flag.
constexpr std::chrono::milliseconds kTick{200};

// A word other than "single" or "list", an empty one included, selects shop mode; nothing is
// reported here.
std::string_view collection_mode_of(std::string_view mode) {
  if (mode == "single")
    return collection_mode::kSingle;
  if (mode == "list")
    return collection_mode::kList;
  return collection_mode::kShop;
}

} // namespace

std::string default_list_file(const std::string& home) {
  return home + "/items.txt";
}

int run_collect(const std::string& home_option, const CollectOptions& options, Console& console) {
  // Only a path given by the user is checked here; the default one depends on the home folder,
  // which is not resolved yet.
  if (!options.list_file.empty() && !check_output_file("the list file", options.list_file, console))
    return kExitBadInput;
  std::error_code ec;
  const bool append_existing = options.append && !options.list_file.empty() &&
                               std::filesystem::exists(options.list_file, ec);
  if (append_existing && !check_input_file("the list file", options.list_file, console))
    return kExitBadInput;
  std::string home;
  if (!prepare_home_folder(home_option, console, home))
    return kExitBadInput;
  const std::string list_file =
      options.list_file.empty() ? default_list_file(home) : options.list_file;
  // Asked again because list_file may now be the default path. Appending to a file that does not
  // exist yet simply starts a new list.
  const bool append = options.append && std::filesystem::exists(list_file, ec);

  AppState state;
  const int log_subscription =
      state.subscribe_log([&console](const std::string& text) { console.print(text); });
  // The log callback refers to console, so the subscription must end on every return path.
  // Declared after state, this guard is destroyed before it.
  struct Unsubscribe {
    AppState& state;
    int id;
    ~Unsubscribe() { state.unsubscribe(id); }
  } unsubscribe{state, log_subscription};

  // Into the window's list: the rows kept so far first, every change kept as it comes.
  Workspace workspace;
  // Declared after state and workspace, which the keeper is built on, so that leaving the function
  // destroys it before them.
  std::unique_ptr<ListKeeper> keeper;
  if (options.workspace) {
    if (!open_workspace(home, workspace, console))
      return kExitWriteFailed;
    state.replace_rows(workspace.list_rows());
    keeper = std::make_unique<ListKeeper>(state, workspace);
  } else if (append) {
    std::vector<ItemRow> rows;
    if (!read_list_file(list_file, rows)) {
      console.error(std::string(kErrorPrefix) + "the list file " + list_file + " cannot be read");
      return kExitBadInput;
    }
    state.replace_rows(std::move(rows));
  }
  // Taken after the kept rows are loaded, so that they do not count as collected: 40 rows loaded
  // and 43 at the end make 3.
  const size_t rows_before = state.row_count();

  const Endpoints endpoints = load_endpoints(endpoints_file_path(home));
  CollectionHosts hosts;
  hosts.offer_detail_host = endpoints.offer_detail_host;
  hosts.tmall_detail_host = endpoints.tmall_detail_host;
  hosts.taobao_item_host = endpoints.taobao_item_host;
  const NetworkSettings network = network_settings_for_run(home, options.network);
  CollectionContext context{state, system_clock(), hosts, {}};
  context.block_wait = block_wait(network);
  CrawlJobs crawls(std::move(context));

  InterruptHandler interrupt;
  // Intake waits for each address's first page: it runs on a thread of its
  // own, so that Ctrl-C stops it (and the crawls) at once.
  std::mutex intake_mutex;
  std::condition_variable intake_changed;
  bool intake_done = false;
  // The thread uses this function's locals by reference, so it has to be joined before any of them
  // goes away.
  std::thread intake([&] {
    AddressBox box(state);
    for (const std::string& address : options.addresses) {
      if (InterruptHandler::requested())
        break;
      box.enter_mode(collection_mode_of(options.mode));
      box.set_text(address);
      add_to_list(box, crawls);
    }
    // Setting the flag under the mutex keeps the waiting thread from missing the wake-up between
    // testing intake_done and going to sleep.
    std::lock_guard lock(intake_mutex);
    intake_done = true;
    intake_changed.notify_all();
  });
  {
    std::unique_lock lock(intake_mutex);
    // The wait gives back the value of intake_done, so the body runs only when a tick has passed
    // with intake still busy.
    while (!intake_changed.wait_for(lock, kTick, [&] { return intake_done; })) {
      if (InterruptHandler::requested()) {
        // Released during stop_all so that the intake thread can take the mutex and report its end
        // meanwhile.
        lock.unlock();
        crawls.stop_all();
        lock.lock();
      }
    }
  }
  // Joined before waiting for the crawls: from here on no address can start another one.
  intake.join();
  while (!crawls.wait_all_for(kTick)) {
    if (InterruptHandler::requested())
      crawls.stop_all();
  }
  // With a workspace, an interrupt still keeps the rows gathered so far; it only changes the exit
  // code, and it outranks the result for an empty run.
  if (keeper) {
    keeper.reset(); // commits what is left
    const size_t collected = state.row_count() - rows_before;
    console.print("collected " + std::to_string(collected) + " offers; the item list in " +
                  workspace.path() + " holds " + std::to_string(state.row_count()) + "\n");
    if (InterruptHandler::requested())
      return kExitInterrupted;
    return collected == 0 ? kExitRefused : kExitOk;
  }
  if (InterruptHandler::requested()) {
    console.error(std::string(kErrorPrefix) + "stopped; the list file was not written");
    return kExitInterrupted;
  }

  const size_t collected = state.row_count() - rows_before;
  // Rows that were already in an appended file do not help here: without a new one the file stays
  // as it was.
  if (collected == 0) {
    console.error(std::string(kErrorPrefix) + "no offer was collected; " + list_file +
                  " was not written");
    return kExitRefused;
  }
  // One copy serves both the notes and the file, so the notes speak of exactly the rows written.
  const std::vector<ItemRow> rows = state.rows();
  for (const std::string& note : gbk_replacement_notes(rows))
    console.print(time_text(system_clock()) + note);
  std::string error;
  if (!write_list_file(list_file, rows, &error)) {
    console.error(std::string(kErrorPrefix) + "the list file " + list_file +
                  " cannot be written: " + error);
    return kExitWriteFailed;
  }
  console.print("collected " + std::to_string(collected) + " offers; the list file " + list_file +
                " holds " + std::to_string(state.row_count()) + "\n");
  return kExitOk;
}

} // namespace kestrani::cli
