#pragma once

#include "core/app_state.h"
#include "core/clock.h"
#include "generation/generation_fetch.h"

#include <atomic>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrani {

class TransferSession;
class PicturePrefetch;

// What the steps of one item (description, main pictures) need to know about
// the item and the run it belongs to. Built by the worker for every item; it
// lives no longer than that item's work.
struct ItemContext {
  AppState& state;    // log, live check boxes, failure mode, package type
  const Clock& clock; // time texts and millisecond names
  int worker_number;  // 1..5
  int item_number;    // 1-based claim
  int total;
  std::string title; // the cleaned title
  std::string offer_id;
  std::string picture_folder;      // AppState::picture_folder() at run start
  int package_type;                // 4 or 5
  const std::atomic<bool>* cancel; // the run's cancellation flag (abort hook for downloads)
  std::function<bool()> pass_gate; // waits at the pause gate; false when the run was stopped
  // The worker's connections; null in the one-at-a-time configuration, where
  // every picture is fetched on a connection of its own when its step needs it.
  TransferSession* session = nullptr;
  // Pictures fetched ahead for this item (may be null).
  PicturePrefetch* prefetched = nullptr;
  // Tells without waiting whether the run is paused (may be empty).
  std::function<bool()> paused{};
  // Where the pictures come from; the web when null.
  GenerationFetch* fetch = nullptr;
  // Receives the path of every picture file written for the item (may be null).
  std::vector<std::string>* written_files = nullptr;
  // The folder of the description pictures was made (see make_description_folder).
  mutable bool description_folder_made = false;

  // Appends a log line (see RunLog).
  void log(std::string_view message) const;
  // The item as the log lines show it (see item_position).
  std::string position() const;
  GenerationFetch& fetcher() const;
  bool cancelled() const;
  // Waits at the pause gate; false when the run was stopped meanwhile.
  bool may_download() const;
};

// Logs the one line naming the pictures of kind what ("主图", "描述图片") past
// the item's cap: how many, and the first few of their addresses.
void log_pictures_left_out(const ItemContext& item, std::string_view what, int cap,
                           const std::vector<std::string>& left_out);

// The path of a file in a folder; an empty folder stands for the current one.
std::string path_in_folder(const std::string& folder, const std::string& name);

} // namespace kestrani
