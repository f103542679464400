// How long the spreadsheet view of the item list takes to write temp.xlsx for
// a list of 1000 rows, from the handler's call until the desktop is asked to
// open the file: the list copied, every cell written and the workbook closed,
// synced and put in place.
//
//   build/release/bench/spreadsheet_write [rows] [runs]
//
// Prints each run and, last, "spreadsheet_<rows>_ms: X", the median.
#include "collection/spreadsheet.h"
#include "sample_rows.h"
#include "support/fakes.h"
#include "support/temp_dir.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace kestrani;

int main(int argc, char** argv) {
  const int row_count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1000;
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
  test::TempDir home;
  AppState state;
  state.replace_rows(bench::sample_rows(row_count));
  test::RecordingDesktopServices desktop;
  test::RecordingMessageSink messages;

  std::vector<double> times;
  for (int run = 0; run < runs; ++run) {
    const auto start = std::chrono::steady_clock::now();
    open_list_in_spreadsheet(state, home.path(), desktop, messages);
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    if (!messages.messages.empty() || desktop.calls.size() != static_cast<size_t>(run + 1)) {
      std::fprintf(stderr, "spreadsheet_write: run %d did not write the file: %s\n", run + 1,
                   messages.messages.empty() ? "nothing opened"
                                             : messages.messages[0].first.c_str());
      return 1;
    }
    std::printf("run %d: %.1f ms\n", run + 1, took.count());
    times.push_back(took.count());
  }
  std::printf("spreadsheet_%d_ms: %.1f\n", row_count, bench::median(times));
  return 0;
}
