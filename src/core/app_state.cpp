/*
 * Guards the item list, log, save path and collection mode with one mutex and announces each list
 * change while that mutex is still held. Methods that add or remove rows keep offer_counts_ in
 * step with rows_, so duplicate checks are hash lookups instead of scans. count_offer and
 * notify_list take no lock themselves: their callers already hold it, and since the mutex is not
 * recursive, a method holding it must not call a public one that locks. Rows change first and
 * observers hear of it afterwards.
 */
#include "core/app_state.h"

#include "core/save_path.h"

#include <algorithm>

namespace kestrani {

// With rows A B C D and positions {1, 2}, A stays, B and C are passed over, D moves to slot 1 and
// the resize leaves two rows. Positions out of order would leave next_deleted stuck on an index
// already passed, and the later rows would survive.
void erase_rows_at(std::vector<ItemRow>& rows, const std::vector<size_t>& positions) {
  // Every row that stays moves up over the deleted ones before it.
  size_t next_deleted = 0;
  size_t kept = 0;
  for (size_t i = 0; i < rows.size(); ++i) {
    if (next_deleted < positions.size() && positions[next_deleted] == i) {
      ++next_deleted;
      continue;
    }
    // Before the first deletion a row is already in its place, and moving it onto itself could
    // leave its strings in an unspecified state.
    if (kept != i)
      rows[kept] = std::move(rows[i]);
    ++kept;
  }
  rows.resize(kept);
}

size_t AppState::append_row(std::string title, std::string price, std::string address,
                            std::string offer_id) {
  std::lock_guard lock(mutex_);
  // Counted before the push, because offer_id is moved into the new row there.
  count_offer(offer_id, 1);
  rows_.push_back(
      ItemRow{std::move(title), std::move(price), std::move(address), std::move(offer_id)});
  const size_t index = rows_.size() - 1;
  notify_list({ItemListChange::Kind::Appended, index, rows_.back()});
  return index;
}

void AppState::count_offer(const std::string& offer_id, int delta) {
  // Rows without an id are never counted, so they cannot make one another look like duplicates.
  if (offer_id.empty())
    return;
  auto it = offer_counts_.try_emplace(offer_id, 0).first;
  it->second += delta;
  // An entry that falls to zero has to go: has_offer and append_new_rows test only whether the key
  // exists, not its count.
  if (it->second <= 0)
    offer_counts_.erase(it);
}

size_t AppState::append_new_rows(std::vector<ItemRow> rows) {
  std::lock_guard lock(mutex_);
  size_t skipped = 0;
  for (ItemRow& row : rows) {
    // Each accepted row is counted before the next is tested, so a batch with ids 7, 7, 8 on an
    // empty list adds two rows and returns 1.
    if (!row.offer_id.empty() && offer_counts_.count(row.offer_id) > 0) {
      ++skipped;
      continue;
    }
    count_offer(row.offer_id, 1);
    rows_.push_back(std::move(row));
    notify_list({ItemListChange::Kind::Appended, rows_.size() - 1, rows_.back()});
  }
  return skipped;
}

bool AppState::has_offer(const std::string& offer_id) const {
  std::lock_guard lock(mutex_);
  return offer_counts_.count(offer_id) > 0;
}

size_t AppState::remove_duplicate_rows() {
  std::lock_guard lock(mutex_);
  std::unordered_map<std::string, int> seen;
  std::vector<size_t> doomed;
  for (size_t i = 0; i < rows_.size(); ++i) {
    // The post-increment yields 0 at the first sight of an id, which keeps that row: ids 5, 6, 5,
    // 5 doom positions 2 and 3.
    if (!rows_[i].offer_id.empty() && seen[rows_[i].offer_id]++ > 0)
      doomed.push_back(i);
  }
  // Bottom-up, so that each Deleted change names the row as it stands then.
  for (size_t k = doomed.size(); k-- > 0;) {
    const size_t i = doomed[k];
    count_offer(rows_[i].offer_id, -1);
    rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(i));
    notify_list({ItemListChange::Kind::Deleted, i, {}});
  }
  return doomed.size();
}

size_t AppState::row_count() const {
  std::lock_guard lock(mutex_);
  return rows_.size();
}

std::string AppState::cell(size_t row, int column) const {
  std::lock_guard lock(mutex_);
  if (row >= rows_.size())
    return {};
  const ItemRow& r = rows_[row];
  switch (column) {
  case kTitleColumn:
    return r.title;
  case kPriceColumn:
    return r.price;
  case kAddressColumn:
    return r.address;
  case kOfferIdColumn:
    return r.offer_id;
  default:
    return {};
  }
}

void AppState::delete_row(size_t row) {
  std::lock_guard lock(mutex_);
  if (row >= rows_.size())
    return;
  // The id must be read before the erase, after which this index means the next row or none.
  count_offer(rows_[row].offer_id, -1);
  rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(row));
  notify_list({ItemListChange::Kind::Deleted, row, {}});
}

void AppState::delete_all() {
  std::lock_guard lock(mutex_);
  rows_.clear();
  offer_counts_.clear();
  notify_list({ItemListChange::Kind::Cleared, 0, {}});
}

void AppState::delete_rows(std::vector<size_t> rows) {
  std::sort(rows.begin(), rows.end());
  // std::unique drops only adjacent repeats, hence the sort first. A repeat left in would lower
  // the offer's count twice.
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  std::lock_guard lock(mutex_);
  // The size is compared under the lock so that it cannot change before the erase. With five rows,
  // {1, 4, 5, 9} becomes {1, 4}.
  rows.erase(std::lower_bound(rows.begin(), rows.end(), rows_.size()), rows.end());
  if (rows.empty())
    return;
  for (const size_t row : rows)
    count_offer(rows_[row].offer_id, -1);
  erase_rows_at(rows_, rows);
  const size_t first = rows.front();
  notify_list({ItemListChange::Kind::DeletedRows, first, {}, std::move(rows)});
}

void AppState::append_rows(std::vector<ItemRow> rows) {
  std::lock_guard lock(mutex_);
  for (ItemRow& row : rows) {
    count_offer(row.offer_id, 1);
    rows_.push_back(std::move(row));
    notify_list({ItemListChange::Kind::Appended, rows_.size() - 1, rows_.back()});
  }
}

std::vector<std::string> AppState::column(int column) const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> cells;
  cells.reserve(rows_.size());
  for (const ItemRow& row : rows_)
    cells.push_back(column == kTitleColumn     ? row.title
                    : column == kPriceColumn   ? row.price
                    : column == kAddressColumn ? row.address
                                               : row.offer_id);
  return cells;
}

std::vector<ItemRow> AppState::rows() const {
  std::lock_guard lock(mutex_);
  return rows_;
}

void AppState::replace_rows(std::vector<ItemRow> rows) {
  std::lock_guard lock(mutex_);
  rows_.clear();
  offer_counts_.clear();
  // A replacement reaches observers as Cleared followed by one Appended per new row, so a mirror
  // needs no extra case for it.
  notify_list({ItemListChange::Kind::Cleared, 0, {}});
  for (ItemRow& row : rows) {
    count_offer(row.offer_id, 1);
    rows_.push_back(std::move(row));
    notify_list({ItemListChange::Kind::Appended, rows_.size() - 1, rows_.back()});
  }
}

size_t AppState::remove_rows_without_offer_id() {
  std::lock_guard lock(mutex_);
  // Bottom-up, so that each Deleted change names the row as it stands then.
  for (size_t i = rows_.size(); i-- > 0;) {
    if (rows_[i].offer_id.empty()) {
      count_offer(rows_[i].offer_id, -1);
      rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(i));
      notify_list({ItemListChange::Kind::Deleted, i, {}});
    }
  }
  return rows_.size();
}

std::string AppState::row_count_label() const {
  // No lock here, since row_count takes it.
  return std::to_string(row_count());
}

void AppState::append_log(std::string_view text) {
  std::lock_guard lock(mutex_);
  if (log_in_memory_)
    log_.append(text);
  // Cutting back to 3 MiB only once 4 MiB is passed spares most appends the cost of shifting the
  // whole text.
  if (log_.size() > kLogKeepBytes) {
    // Cut after a line end, so that the kept part begins with a whole line.
    size_t cut = log_.size() - kLogTrimBytes;
    // Without a line end in the newest part the cut stays where it is, so even one huge line
    // cannot outgrow the limit.
    const size_t line_end = log_.find('\n', cut);
    cut = line_end == std::string::npos ? cut : line_end + 1;
    log_.erase(0, cut);
  }
  if (log_observers_.empty())
    return;
  log_observers_.notify(std::string(text));
}

void AppState::keep_log_in_memory(bool keep) {
  std::lock_guard lock(mutex_);
  log_in_memory_ = keep;
  // Swapping with a new string gives the buffer back, which clear() would usually keep.
  if (!keep)
    std::string().swap(log_);
}

std::string AppState::log_text() const {
  std::lock_guard lock(mutex_);
  return log_;
}

int AppState::subscribe_list(ListObserver observer, std::vector<ItemRow>* rows_now) {
  std::lock_guard lock(mutex_);
  if (rows_now)
    *rows_now = rows_;
  return list_observers_.add(std::move(observer));
}

int AppState::subscribe_log(LogObserver observer) {
  std::lock_guard lock(mutex_);
  return log_observers_.add(std::move(observer));
}

void AppState::unsubscribe(int id) {
  std::lock_guard lock(mutex_);
  // Ids are unique across both lists: one of them holds it at most.
  if (!list_observers_.remove(id))
    log_observers_.remove(id);
}

void AppState::notify_list(const ItemListChange& change) {
  list_observers_.notify(change);
}

void AppState::set_save_path(std::string path) {
  std::lock_guard lock(mutex_);
  save_path_ = std::move(path);
}

void AppState::choose_save_path(std::string path) {
  // Split while path still holds its text. Both parts are then stored under one lock, so
  // picture_folder never joins the folder of one choice to the base name of another.
  SavePathParts parts = split_save_path(path);
  std::lock_guard lock(mutex_);
  save_path_ = std::move(path);
  save_folder_ = std::move(parts.folder);
  save_base_name_ = std::move(parts.base_name);
}

std::string AppState::save_path() const {
  std::lock_guard lock(mutex_);
  return save_path_;
}

std::string AppState::save_folder() const {
  std::lock_guard lock(mutex_);
  return save_folder_;
}

std::string AppState::save_base_name() const {
  std::lock_guard lock(mutex_);
  return save_base_name_;
}

std::string AppState::picture_folder() const {
  std::lock_guard lock(mutex_);
  return save_folder_ + save_base_name_;
}

void AppState::set_collection_mode(std::string_view mode) {
  std::lock_guard lock(mutex_);
  collection_mode_ = std::string(mode);
}

std::string AppState::collection_mode() const {
  std::lock_guard lock(mutex_);
  return collection_mode_;
}

} // namespace kestrani
