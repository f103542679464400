#pragma once

#include "core/app_state.h"
#include "generation/completion_report.h"

#include <string>
#include <vector>

namespace kestrani {

// The outcome of one item of a run, as the journal keeps it.
struct FinishedItem {
  int item_number = 0; // 1-based place in the run's items
  ItemRow item;        // the list row the item was taken from
  bool succeeded = false;
  std::string package_row;                // the laid-out row; "" for a failed item
  std::vector<std::string> picture_files; // every picture file written for it
};

// A run as it starts: its items, where its package goes, its kind and the
// settings it runs with ("desc_pictures=1;taobao_only=0;fail_mode=3").
struct RunStart {
  std::vector<ItemRow> items;
  std::string package;
  int package_type = 0;
  std::string settings;
};

// Where a run tells what it did, so that a run cut short can go on later: the
// workspace keeps it; the runner needs nothing of it to work. Calls may come
// from any worker thread; the journal orders them itself.
class RunJournal {
public:
  virtual ~RunJournal() = default;
  // A new run (not one taken up again).
  virtual void run_started(const RunStart& start) = 0;
  // One item's work is over, with a row or without.
  virtual void item_finished(const FinishedItem& item) = 0;
  // The package file has been written (or could not be).
  virtual void run_finished(const std::string& package_path, const RunReport& report) = 0;
};

// What a run taken up again starts from: the run's items as they were and the
// items already finished. Finished items whose picture files are all there are
// not fetched again.
struct ResumePoint {
  std::vector<ItemRow> items;
  std::vector<FinishedItem> finished;
};

// Whether every picture file of the item is there and not empty.
bool pictures_intact(const FinishedItem& item);

// The run settings as RunStart keeps them, and back.
std::string run_settings_text(bool desc_pictures, bool taobao_only, int fail_mode);
struct RunSettings {
  bool desc_pictures = false;
  bool taobao_only = false;
  int fail_mode = 0;
};
RunSettings parse_run_settings(const std::string& text);

} // namespace kestrani
