/*
 * Builds the whole line first and hands it to append_log in one call, time text before message.
 */
#include "generation/run_log.h"

#include "core/time_text.h"

namespace kestrani {

void RunLog::append(std::string_view message) const {
  std::string line = time_text(clock);
  line += message;
  state.append_log(line);
}

std::string item_position(int item_number, int total) {
  return std::to_string(item_number) + "/" + std::to_string(total);
}

} // namespace kestrani
