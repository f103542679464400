#pragma once

#include "core/observer_list.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kestrani {

// Main pictures, and description pictures, taken from one offer unless
// options.ini says otherwise.
inline constexpr int kDefaultPicturesPerOffer = 64;

// One row of the item list: four text cells, kept exactly as found.
struct ItemRow {
  std::string title;
  std::string price;
  std::string address;
  std::string offer_id;
};

enum ItemColumn : int {
  kTitleColumn = 0,
  kPriceColumn = 1,
  kAddressColumn = 2,
  kOfferIdColumn = 3
};

struct ApiCredential {
  std::string app_key;
  std::string app_secret;
};

// What happened to the item list, for observers that mirror it (the list view).
struct ItemListChange {
  // DeletedRows: several rows went in one step; `rows` names them as they stood
  // before it, in ascending order.
  enum class Kind { Appended, Deleted, Cleared, DeletedRows };
  Kind kind;
  size_t row = 0; // the appended or deleted row
  ItemRow item;   // the appended row
  std::vector<size_t> rows{};
};

// Removes from rows the rows at the given positions (ascending, no repeats,
// each inside rows) in one linear pass; the others keep their order.
void erase_rows_at(std::vector<ItemRow>& rows, const std::vector<size_t>& positions);

namespace collection_mode {
inline constexpr std::string_view kNone = "";
inline constexpr std::string_view kSingle = "单品";
inline constexpr std::string_view kList = "列表";
inline constexpr std::string_view kShop = "店铺";
} // namespace collection_mode

// The state that the generation run, the collection and the window share: the
// item list, the operation log, the save path family, the collection mode, the
// download settings in memory and the credential ring.
//
// Every operation is one step under one lock. Observers are called under that
// lock, in the order of the changes, from whichever thread made the change: they
// must not call back into AppState (the window queues the change onto its own
// thread; the command line prints it).
class AppState {
public:
  using ListObserver = std::function<void(const ItemListChange&)>;
  using LogObserver = std::function<void(const std::string&)>;

  AppState() = default;
  AppState(const AppState&) = delete;
  AppState& operator=(const AppState&) = delete;

  // Item list.
  size_t append_row(std::string title, std::string price, std::string address,
                    std::string offer_id);
  // Appends the rows whose offer id the list does not hold yet (nor an earlier
  // row of the same batch), in one step; rows without an offer id are always
  // appended. Returns how many were skipped as already listed.
  size_t append_new_rows(std::vector<ItemRow> rows);
  // Whether a row with this offer id is in the list.
  bool has_offer(const std::string& offer_id) const;
  // Removes every row whose offer id an earlier row holds, in one step;
  // returns how many went.
  size_t remove_duplicate_rows();
  size_t row_count() const;
  std::string cell(size_t row, int column) const; // empty for a row or column that does not exist
  void delete_row(size_t row);                    // the rows below move up; no-op when out of range
  void delete_all();
  // Deletes the given rows (as they stand now) in one step with one change;
  // repeats and rows past the end are ignored. Linear in the list's length
  // after sorting the rows.
  void delete_rows(std::vector<size_t> rows);
  // Appends rows at the end in one step.
  void append_rows(std::vector<ItemRow> rows);
  std::vector<ItemRow> rows() const; // a copy of the whole list, taken in one step
  // One column of every row (an ItemColumn), taken in one step.
  std::vector<std::string> column(int column) const;
  void replace_rows(std::vector<ItemRow> rows);
  // Removes the rows whose offer id is empty, in one step; returns the count left.
  size_t remove_rows_without_offer_id();
  // The row count label's text ("0" for an empty list).
  std::string row_count_label() const;

  // Operation log: append-only; the caller supplies the line ends. Memory
  // keeps only the newest part: past kLogKeepBytes the oldest whole lines go
  // until kLogTrimBytes are left (observers see every byte; the window writes
  // them all to a file).
  static constexpr size_t kLogKeepBytes = size_t{4} << 20;
  static constexpr size_t kLogTrimBytes = size_t{3} << 20;
  void append_log(std::string_view text);
  std::string log_text() const; // the part kept in memory
  // Whether memory keeps the log at all (from the start it does). A program
  // whose observer writes every line to a file turns it off: the file holds
  // all of it, and memory would only hold the same lines again.
  void keep_log_in_memory(bool keep);

  // With rows_now, the list as it stands when the observer starts to see
  // changes, taken in the same step: a mirror built from both misses and
  // repeats nothing.
  int subscribe_list(ListObserver observer, std::vector<ItemRow>* rows_now = nullptr);
  int subscribe_log(LogObserver observer);
  void unsubscribe(int id);

  // Save path family. set_save_path keeps the folder and base name as they are
  // (the user typing into the box); choose_save_path also splits the path (startup
  // and the file dialog).
  void set_save_path(std::string path);
  void choose_save_path(std::string path);
  std::string save_path() const;
  std::string save_folder() const;
  std::string save_base_name() const;
  std::string picture_folder() const; // save folder followed directly by the base name

  void set_collection_mode(std::string_view mode);
  std::string collection_mode() const;

  // Download settings in memory. The two flags are the live check-box states:
  // a run reads them whenever it needs them.
  void set_desc_picture_failure_mode(int mode) { failure_mode_ = mode; }
  int desc_picture_failure_mode() const { return failure_mode_; }
  // The most main pictures an offer gets; the rest are left out with a log line.
  void set_pictures_per_offer(int count) { pictures_per_offer_ = count; }
  int pictures_per_offer() const { return pictures_per_offer_; }
  // The most description pictures an offer gets (both passes together); the
  // links of the rest stay as they are, named by a log line.
  void set_desc_pictures_per_offer(int count) { desc_pictures_per_offer_ = count; }
  int desc_pictures_per_offer() const { return desc_pictures_per_offer_; }
  void set_package_type(int type) { package_type_ = type; }
  int package_type() const { return package_type_; }
  void set_download_desc_pictures(bool on) { download_desc_pictures_ = on; }
  bool download_desc_pictures() const { return download_desc_pictures_; }
  void set_taobao_space_only(bool on) { taobao_space_only_ = on; }
  bool taobao_space_only() const { return taobao_space_only_; }
  void set_skip_generated(bool on) { skip_generated_ = on; }
  bool skip_generated() const { return skip_generated_; }

  // Credential ring: filled once at startup before any worker exists, read
  // without a lock afterwards.
  void set_credentials(std::vector<ApiCredential> ring) { credentials_ = std::move(ring); }
  const std::vector<ApiCredential>& credentials() const { return credentials_; }

private:
  void notify_list(const ItemListChange& change);
  void count_offer(const std::string& offer_id, int delta);

  mutable std::mutex mutex_;
  std::vector<ItemRow> rows_;
  std::unordered_map<std::string, int> offer_counts_; // offer id -> rows holding it
  std::string log_;
  bool log_in_memory_ = true;
  std::string save_path_;
  std::string save_folder_;
  std::string save_base_name_;
  std::string collection_mode_;
  ObserverList<ItemListChange> list_observers_;
  ObserverList<std::string> log_observers_;

  std::atomic<int> failure_mode_{0};
  std::atomic<int> pictures_per_offer_{kDefaultPicturesPerOffer};
  std::atomic<int> desc_pictures_per_offer_{kDefaultPicturesPerOffer};
  std::atomic<int> package_type_{0};
  std::atomic<bool> download_desc_pictures_{false};
  std::atomic<bool> taobao_space_only_{false};
  std::atomic<bool> skip_generated_{false};
  std::vector<ApiCredential> credentials_;
};

} // namespace kestrani
