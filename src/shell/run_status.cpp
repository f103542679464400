/*
 * Builds the status line from left to right: the phase, the count, then the rate and the time left
 * where they can be worked out.
 */
#include "shell/run_status.h"

#include "core/time_text.h"

#include <cmath>

namespace kestrani {

std::string run_status_text(const RunStatus& status) {
  std::string text;
  if (status.phase == RunStatus::Phase::Paused)
    text = "已暂停  ";
  else if (status.phase == RunStatus::Phase::Stopped)
    text = "已停止  ";
  text += "已完成 " + std::to_string(status.done) + "/" + std::to_string(status.total) + " 个宝贝";
  const double seconds = status.working_seconds;
  // A done count and time above zero keep the rate above zero, as it divides below.
  if (status.done > 0 && seconds > 0 && std::isfinite(seconds)) {
    // 12 done in 5 seconds is 2.4, or 24 tenths; 28 left then take 11.67, shown as 12 seconds.
    const double rate = status.done / seconds;
    // Tenths by hand: the process locale may write a decimal comma.
    const long long tenths = std::llround(rate * 10);
    text += "  " + std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " 个/秒";
    if (status.done < status.total && status.phase != RunStatus::Phase::Stopped)
      text += "  剩余 " + duration_text(std::llround((status.total - status.done) / rate));
  }
  return text;
}

} // namespace kestrani
