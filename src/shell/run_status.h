#pragma once

#include <string>

namespace kestrani {

// A generation run as the status bar shows it.
struct RunStatus {
  enum class Phase { Running, Paused, Stopped, Finished };
  Phase phase = Phase::Running;
  int done = 0;               // items whose work is over
  int total = 0;              // the run's items
  double working_seconds = 0; // from the start, less the pauses (held while paused)
};

// "已完成 12/40 个宝贝  2.4 个/秒  剩余 0:12", with "已暂停  " or "已停止  " in
// front while the run is paused or after it was stopped. The rate and the time
// left are left out until an item is done, the time left once every item is
// done or the run was stopped. A paused run's figures come from its working
// time, so they hold still until it goes on.
std::string run_status_text(const RunStatus& status);

} // namespace kestrani
