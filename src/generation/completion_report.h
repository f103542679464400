#pragma once

#include <string>

namespace kestrani {

// The numbers of a finished run, for the completion report.
struct RunReport {
  int total = 0;     // items the run set out to fetch
  int succeeded = 0; // items whose row went into the package
  int failed = 0;    // total - succeeded

  bool operator==(const RunReport&) const = default;
};

// The report's three label texts: "下载总数： 3", "成功下载： 2", "下载失败： 1".
std::string report_total_text(const RunReport& report);
std::string report_succeeded_text(const RunReport& report);
std::string report_failed_text(const RunReport& report);

struct ReportPosition {
  int left = 0;
  int top = 0;
  bool operator==(const ReportPosition&) const = default;
};

inline constexpr int kReportWidth = 212;
inline constexpr int kReportHeight = 148;

// Where the report window stands: the lower right corner of the screen, 10
// pixels from the right edge and 30 from the bottom.
ReportPosition report_position(int screen_width, int screen_height);

} // namespace kestrani
