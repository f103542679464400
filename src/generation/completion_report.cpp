/*
 * Turns the counts and paths of an ended run into the texts of its report, and works out where the
 * report window stands. report_places gathers the paths once; the caption, shown path and folder
 * are then derived from that copy, each testing for an empty package_path first, so they agree
 * with one another. Nothing is kept between calls: the caller hands the previous position back to
 * next_report_position.
 */
#include "generation/completion_report.h"

#include "generation/generation_run.h"

#include <algorithm>
#include <filesystem>

namespace kestrani {

std::string report_total_text(const RunReport& report) {
  return "下载总数： " + std::to_string(report.total);
}

std::string report_succeeded_text(const RunReport& report) {
  return "成功下载： " + std::to_string(report.succeeded);
}

std::string report_failed_text(const RunReport& report) {
  return "下载失败： " + std::to_string(report.failed);
}

// The package's path and destination are read under separate locks, so they are sure to match only
// once the run no longer changes them.
ReportPlaces report_places(const GenerationRun& run, std::string save_path) {
  ReportPlaces places;
  places.package_path = run.package_path();
  places.package_in_fallback =
      run.package_destination() == GenerationRun::PackageDestination::Fallback;
  places.save_path = std::move(save_path);
  places.picture_folder = run.picture_folder();
  places.failed_list_path = run.failed_list_path();
  return places;
}

std::string report_package_caption(const ReportPlaces& places) {
  if (places.package_path.empty())
    return "数据包未能写入：";
  return places.package_in_fallback ? "数据包已另存到：" : "数据包：";
}

std::string report_package_shown_path(const ReportPlaces& places) {
  return places.package_path.empty() ? places.save_path : places.package_path;
}

std::string report_folder_to_open(const ReportPlaces& places) {
  if (places.package_path.empty())
    return places.picture_folder;
  return std::filesystem::path(places.package_path).parent_path().string();
}

ReportPosition next_report_position(const ScreenArea& area,
                                    const std::optional<ReportPosition>& last) {
  // In a 1920 by 1080 area at 0,0 the corner is 1530,828. An area too small would give a position
  // before its own edge; max holds it at that edge.
  const ReportPosition corner{
      std::max(area.left, area.left + area.width - kReportWidth - kReportRightMargin),
      std::max(area.top, area.top + area.height - kReportHeight - kReportBottomMargin)};
  if (!last)
    return corner;
  const ReportPosition next{last->left - kReportCascade, last->top - kReportCascade};
  // The right and bottom edges are tested too, since the area may differ from the one last was
  // placed in. From 1530,828 the 34th step reaches top 12; the next would be -12, so it returns to
  // the corner.
  const bool inside = next.left >= area.left && next.top >= area.top &&
                      next.left + kReportWidth + kReportRightMargin <= area.left + area.width &&
                      next.top + kReportHeight + kReportBottomMargin <= area.top + area.height;
  return inside ? next : corner;
}

} // namespace kestrani
