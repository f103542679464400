/*
 * Checks a finished item's picture files on disk and turns the run settings into one line of text
 * and back. The writer and the parser share the key names, so a key changed in one must change in
 * the other.
 */
#include "generation/run_journal.h"

#include <filesystem>
#include <string_view>

namespace kestrani {

bool pictures_intact(const FinishedItem& item) {
  for (const std::string& path : item.picture_files) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    // A failed file_size returns the largest value, not 0, so ec has to be tested as well or a
    // missing file would pass.
    if (ec || size == 0)
      return false;
  }
  return true;
}

std::string run_settings_text(bool desc_pictures, bool taobao_only, int fail_mode) {
  return std::string("desc_pictures=") + (desc_pictures ? "1" : "0") +
         ";taobao_only=" + (taobao_only ? "1" : "0") + ";fail_mode=" + std::to_string(fail_mode);
}

RunSettings parse_run_settings(const std::string& text) {
  RunSettings settings;
  std::string_view rest(text);
  while (!rest.empty()) {
    const size_t end = rest.find(';');
    const std::string_view pair = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
    const size_t eq = pair.find('=');
    // A piece without "=" is skipped, as are unknown keys below; a missing key, or a fail_mode
    // such as "12", keeps its default.
    if (eq == std::string_view::npos)
      continue;
    const std::string_view key = pair.substr(0, eq);
    const std::string_view value = pair.substr(eq + 1);
    if (key == "desc_pictures")
      settings.desc_pictures = value == "1";
    else if (key == "taobao_only")
      settings.taobao_only = value == "1";
    else if (key == "fail_mode" && value.size() == 1 && value[0] >= '0' && value[0] <= '9')
      settings.fail_mode = value[0] - '0';
  }
  return settings;
}

} // namespace kestrani
