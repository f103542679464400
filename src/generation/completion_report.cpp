#include "generation/completion_report.h"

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

ReportPosition report_position(int screen_width, int screen_height) {
  return {screen_width - kReportWidth - 10, screen_height - kReportHeight - 30};
}

} // namespace kestrani
