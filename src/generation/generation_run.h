#pragma once

#include "core/app_state.h"
#include "generation/package_file.h"
#include "generation/run_journal.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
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

  PackageRows& rows() { return rows_; }
  const PackageRows& rows() const { return rows_; }

  // Pause gate and cancellation flag.
  void pause();
  void resume();
  void stop(); // sets the flag and opens the gate
  bool paused() const;
  bool stopped() const { return stopped_.load(); }
  const std::atomic<bool>* cancel_flag() const { return &stopped_; }
  // Waits while the gate is closed; false when the run was stopped.
  bool pass_gate();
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

  mutable std::mutex package_mutex_;
  PackageDestination package_destination_ = PackageDestination::None;
  std::string package_path_;
  std::vector<std::pair<int, ItemRow>> failed_items_; // item number, row
  std::string failed_list_path_;

  mutable std::mutex gate_mutex_;
  std::condition_variable gate_open_;
  bool paused_ = false;
  int waiting_ = 0;
  std::atomic<bool> stopped_{false};
};

} // namespace kestrani
