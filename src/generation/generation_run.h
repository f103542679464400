#pragma once

#include "core/app_state.h"
#include "generation/listing_rules.h"
#include "generation/package_check.h"
#include "generation/package_file.h"
#include "generation/run_journal.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace kestrani {

// The shared state of one generation run, from its start to its end or stop.
// Its workers hold it by shared_ptr; a new run always gets a fresh one, so a
// stopped run's late workers can only touch their own.
class GenerationRun {
public:
  static constexpr int kWorkerCount = 5;

  // A run over items, the list's rows as they stood at its start: the list the
  // user sees may change during the run, the run's items do not.
  GenerationRun(std::vector<ItemRow> items, int package_type, std::string picture_folder)
      : total_(static_cast<int>(items.size())), package_type_(package_type),
        picture_folder_(std::move(picture_folder)), items_(std::move(items)) {}
  // A run over total items that are not known here (item() gives empty rows).
  GenerationRun(int total, int package_type, std::string picture_folder)
      : total_(total), package_type_(package_type), picture_folder_(std::move(picture_folder)) {}
  GenerationRun(const GenerationRun&) = delete;
  GenerationRun& operator=(const GenerationRun&) = delete;

  int total() const { return total_; }
  int package_type() const { return package_type_; }
  // Where the run's pictures go: the picture folder as it stood at the start.
  const std::string& picture_folder() const { return picture_folder_; }

  // The row of item number (1-based) as it stood at the start; an empty row
  // for a number the run does not hold.
  const ItemRow& item(int number) const;
  // Takes the next item: its 1-based number, or 0 when every item is taken.
  // Testing and counting are one step, so no item is taken twice.
  // Item numbers marked done before the workers start are never claimed.
  int claim();
  int claimed() const { return claimed_.load(); }
  // Marks an item finished by an earlier part of the run; only before the
  // workers start.
  void mark_done(int number);

  // Where the run tells of each finished item; null when nothing keeps it.
  // Set before the workers start.
  void set_journal(RunJournal* journal) { journal_ = journal; }
  RunJournal* journal() const { return journal_; }

  void count_success() { ++succeeded_; }
  int succeeded() const { return succeeded_.load(); }
  // Counts a worker that found no more items; true for the one that makes it
  // the last of the five.
  bool count_finished_worker() { return ++finished_workers_ == kWorkerCount; }
  int finished_workers() const { return finished_workers_.load(); }

  // Items whose work is over (a row appended or not), for progress displays.
  void count_item_done() { ++items_done_; }
  int items_done() const { return items_done_.load(); }

  // An item that produced no package row, with its list row as it stood when
  // the item was taken: the failed-items list is made of these.
  void record_failed_item(int item_number, ItemRow row);
  // The failed items' rows in list order.
  std::vector<ItemRow> failed_items() const;
  // Where the failed-items list went; "" when none was written.
  void set_failed_list_path(std::string path);
  std::string failed_list_path() const;

  // Where the finished run's package went: its save path, a fallback file in
  // the home folder when the save path could not be written, or nowhere.
  enum class PackageDestination { None, SavePath, Fallback };
  void set_package_destination(PackageDestination destination, std::string path);
  PackageDestination package_destination() const;
  std::string package_path() const; // "" while the destination is None

  // The listing rules the run's prices and titles go through; set before the
  // workers start and read-only afterwards. Null: prices and titles are written
  // as the offers give them.
  void set_rules(std::shared_ptr<const ListingRules> rules) { rules_ = std::move(rules); }
  const ListingRules* rules() const { return rules_.get(); }

  // The check of the written package, when the rules asked for one.
  void set_check(CheckOutcome outcome);
  std::optional<CheckOutcome> check() const;

  PackageRows& rows() { return rows_; }
  const PackageRows& rows() const { return rows_; }

  // Pause gate and cancellation flag.
  void pause();
  void resume();
  void stop(); // sets the flag and opens the gate
  bool paused() const;
  bool stopped() const { return stopped_.load(); }
  const std::atomic<bool>* cancel_flag() const { return &stopped_; }
  // Closes the gate until the given time, when it opens by itself (the first
  // worker to pass it then calls the reopen observer). A gate the user closed
  // stays closed until the user opens it. True when this call closed the gate;
  // false when it was closed already (its time stands).
  bool pause_until(std::chrono::steady_clock::time_point until);
  // Called (on a worker's thread, with no lock held) when a gate closed by
  // pause_until opened by itself. Set before the workers start.
  void set_reopen_observer(std::function<void()> observer) {
    reopen_observer_ = std::move(observer);
  }
  // When the gate opens by itself; nullopt when it is open or the user closed it.
  std::optional<std::chrono::steady_clock::time_point> reopens_at() const;
  // Waits while the gate is closed; false when the run was stopped.
  bool pass_gate();

  using Clock = std::chrono::steady_clock;
  // How long the run has worked: from its start, less the time it was paused,
  // up to its stop. Rates and times left use it, so they hold during a pause.
  Clock::duration working_time(Clock::time_point now = Clock::now()) const;

  // Counts a worker thread that leaves the run, whichever way; true for the
  // last of the five.
  bool leave_worker() { return --workers_left_ == 0; }
  int workers_left() const { return workers_left_.load(); }
  // How many workers wait at the closed gate right now.
  int waiting_at_gate() const;

private:
  const int total_;
  const int package_type_;
  const std::string picture_folder_;
  const std::vector<ItemRow> items_;
  std::vector<char> done_; // by item number - 1; fixed once the workers start
  RunJournal* journal_ = nullptr;
  std::atomic<int> claimed_{0};
  std::atomic<int> finished_workers_{0};
  std::atomic<int> succeeded_{0};
  std::atomic<int> items_done_{0};
  PackageRows rows_;
  std::shared_ptr<const ListingRules> rules_;

  mutable std::mutex package_mutex_;
  PackageDestination package_destination_ = PackageDestination::None;
  std::string package_path_;
  std::vector<std::pair<int, ItemRow>> failed_items_; // item number, row
  std::string failed_list_path_;
  std::optional<CheckOutcome> check_;

  std::atomic<int> workers_left_{kWorkerCount};

  mutable std::mutex gate_mutex_;
  std::condition_variable gate_open_;
  bool paused_ = false;
  const Clock::time_point started_at_ = Clock::now();
  Clock::time_point paused_since_;
  Clock::duration paused_total_{};
  std::optional<Clock::time_point> stopped_at_;
  std::optional<std::chrono::steady_clock::time_point> reopen_at_;
  std::function<void()> reopen_observer_;
  int waiting_ = 0;
  std::atomic<bool> stopped_{false};
};

} // namespace kestrani
