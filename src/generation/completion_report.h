#pragma once

#include <optional>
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

// Where a finished run's files went, for the report.
struct ReportPlaces {
  std::string package_path;         // "" when the package could not be written at all
  bool package_in_fallback = false; // the save path failed; the package went to the home folder
  std::string save_path;            // the path the package was meant for
  std::string picture_folder;
  std::string failed_list_path; // "" when none was written
};

class GenerationRun;
// The places of a run that has ended, whose package was meant for save_path.
ReportPlaces report_places(const GenerationRun& run, std::string save_path);

// "数据包已另存到：" when the save path could not be written, "数据包："
// otherwise; "数据包未能写入：" with the save path when it went nowhere.
std::string report_package_caption(const ReportPlaces& places);
// The path shown after the caption.
std::string report_package_shown_path(const ReportPlaces& places);
// The folder "打开文件夹" opens: the package's, or the picture folder when
// the package went nowhere.
std::string report_folder_to_open(const ReportPlaces& places);

struct ReportPosition {
  int left = 0;
  int top = 0;
  bool operator==(const ReportPosition&) const = default;
};

// A screen's area that windows may take (without panels), in screen pixels.
struct ScreenArea {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
};

inline constexpr int kReportWidth = 380;
inline constexpr int kReportHeight = 212;
// Room kept at the right and the bottom of the area: the window's frame and
// a gap.
inline constexpr int kReportRightMargin = 10;
inline constexpr int kReportBottomMargin = 40;
// A report opens this much up and to the left of the one before.
inline constexpr int kReportCascade = 24;

// Where the next report window stands: the first in the lower right corner of
// the area; each later one kReportCascade up and left of the last, back in
// the corner when that would leave the area. Always wholly inside the area
// when the area is big enough; at its top left corner when it is not.
ReportPosition next_report_position(const ScreenArea& area,
                                    const std::optional<ReportPosition>& last);

} // namespace kestrani
