#pragma once

#include "core/app_state.h"
#include "core/clock.h"

#include <string>
#include <string_view>

namespace kestrani {

// Where the lines of a generation run go: the operation log, each line
// beginning with the time text of the run's clock. The runner and every step of
// its workers write through this one context, so all their lines look alike.
struct RunLog {
  AppState& state;
  const Clock& clock;

  // Appends the clock's time text followed by the message (which carries its
  // own line end).
  void append(std::string_view message) const;
};

// "item_number/total": how the run's log lines name an item.
std::string item_position(int item_number, int total);

} // namespace kestrani
