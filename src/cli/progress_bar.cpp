/*
 * Clamps the counts, draws the bar, then adds rate and remaining time where they can be computed.
 */
#include "cli/progress_bar.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace kestrani::cli {

std::string progress_line(int done, int total, double elapsed_seconds, int width) {
  total = std::max(total, 0);
  done = std::max(done, 0);
  width = std::max(width, 1);
  // The product is taken in long long so it cannot overflow int. 12 of 40 at width 30 fills 9
  // cells; a total of 0 fills the bar.
  const int filled =
      total > 0 ? static_cast<int>(static_cast<long long>(std::min(done, total)) * width / total)
                : width;
  std::string line = "[" + std::string(static_cast<size_t>(filled), '#') +
                     std::string(static_cast<size_t>(width - filled), '.') + "]  " +
                     std::to_string(done) + "/" + std::to_string(total);
  // done > 0 also keeps rate above zero for the division below: 12 items in 5 s give 2.4/s, so 28
  // more take about 12 s.
  if (done > 0 && elapsed_seconds > 0 && std::isfinite(elapsed_seconds)) {
    const double rate = done / elapsed_seconds;
    char text[32];
    std::snprintf(text, sizeof text, "  %.1f/s", rate);
    line += text;
    if (done < total)
      line += "  " + duration_text(std::llround((total - done) / rate)) + " left";
  }
  return line;
}

} // namespace kestrani::cli
