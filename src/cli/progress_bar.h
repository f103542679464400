#pragma once

#include "core/time_text.h"

#include <string>

namespace kestrani::cli {

// The progress bar's line: a bar of width cells, items done / total, the rate
// in items per second and the time left at that rate, e.g.
// "[#######.............]  12/40  2.4/s  0:12 left". The rate and the time left
// are left out until an item is done.
std::string progress_line(int done, int total, double elapsed_seconds, int width = 30);

} // namespace kestrani::cli
