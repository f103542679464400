#include "generation/generation_run.h"

#include <algorithm>

namespace kestrani {

const ItemRow& GenerationRun::item(int number) const {
  static const ItemRow kNoRow;
  if (number < 1 || static_cast<size_t>(number) > items_.size())
    return kNoRow;
  return items_[static_cast<size_t>(number - 1)];
}

int GenerationRun::claim() {
  int current = claimed_.load();
  while (current < total_) {
    if (claimed_.compare_exchange_weak(current, current + 1)) {
      const int number = current + 1;
      if (static_cast<size_t>(number) <= done_.size() && done_[static_cast<size_t>(number - 1)]) {
        current = claimed_.load();
        continue;
      }
      return number;
    }
  }
  return 0;
}

void GenerationRun::mark_done(int number) {
  if (number < 1 || number > total_)
    return;
  if (done_.empty())
    done_.assign(static_cast<size_t>(total_), 0);
  done_[static_cast<size_t>(number - 1)] = 1;
}

void GenerationRun::pause() {
  std::lock_guard lock(gate_mutex_);
  paused_ = true;
}

void GenerationRun::resume() {
  {
    std::lock_guard lock(gate_mutex_);
    paused_ = false;
  }
  gate_open_.notify_all();
}

void GenerationRun::stop() {
  {
    std::lock_guard lock(gate_mutex_);
    stopped_ = true;
    paused_ = false;
  }
  gate_open_.notify_all();
}

bool GenerationRun::paused() const {
  std::lock_guard lock(gate_mutex_);
  return paused_;
}

int GenerationRun::waiting_at_gate() const {
  std::lock_guard lock(gate_mutex_);
  return paused_ ? waiting_ : 0;
}

bool GenerationRun::pass_gate() {
  std::unique_lock lock(gate_mutex_);
  ++waiting_;
  gate_open_.wait(lock, [this] { return !paused_ || stopped_.load(); });
  --waiting_;
  return !stopped_.load();
}

void GenerationRun::set_package_destination(PackageDestination destination, std::string path) {
  std::lock_guard lock(package_mutex_);
  package_destination_ = destination;
  package_path_ = std::move(path);
}

void GenerationRun::record_failed_item(int item_number, ItemRow row) {
  std::lock_guard lock(package_mutex_);
  failed_items_.emplace_back(item_number, std::move(row));
}

std::vector<ItemRow> GenerationRun::failed_items() const {
  std::vector<std::pair<int, ItemRow>> items;
  {
    std::lock_guard lock(package_mutex_);
    items = failed_items_;
  }
  std::sort(items.begin(), items.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<ItemRow> rows;
  rows.reserve(items.size());
  for (auto& [number, row] : items)
    rows.push_back(std::move(row));
  return rows;
}

void GenerationRun::set_failed_list_path(std::string path) {
  std::lock_guard lock(package_mutex_);
  failed_list_path_ = std::move(path);
}

std::string GenerationRun::failed_list_path() const {
  std::lock_guard lock(package_mutex_);
  return failed_list_path_;
}

GenerationRun::PackageDestination GenerationRun::package_destination() const {
  std::lock_guard lock(package_mutex_);
  return package_destination_;
}

std::string GenerationRun::package_path() const {
  std::lock_guard lock(package_mutex_);
  return package_path_;
}

} // namespace kestrani
