/*
 * Carries the request rate and the block wait between an ini file and the process's pacers. A rate
 * the file does not give stays unset through loading and saving, and becomes a number only in
 * page_rate and transfer_rate, so that the two kinds of host can have different defaults. Loading
 * and saving leave the pacing as it is; apply_pacing puts settings into effect.
 */
#include "shell/network_settings.h"

#include "collection/collection_context.h"
#include "core/ini_file.h"
#include "core/text.h"
#include "web/host_pacer.h"

#include <filesystem>

namespace kestrani {

std::optional<int> bounded_number(std::string_view text, int max) {
  const std::string digits = trim(text);
  // Nine digits keep value at 999999999 or less, so the int cannot overflow below. Leading zeros
  // count towards the nine.
  if (digits.empty() || digits.size() > 9)
    return std::nullopt;
  int value = 0;
  for (char c : digits) {
    // Signs fail here as well: "-1" and "+5" both give nullopt.
    if (c < '0' || c > '9')
      return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value > max)
    return std::nullopt;
  return value;
}

NetworkSettings load_network_settings(const std::string& options_path) {
  const IniFile ini = IniFile::load(options_path);
  NetworkSettings settings;
  settings.max_requests_per_second = bounded_number(ini.value(kNetworkSection, kRateKey), kMaxRate);
  if (const auto wait =
          bounded_number(ini.value(kNetworkSection, kBlockWaitKey), kMaxBlockWaitSeconds))
    settings.block_wait_seconds = *wait;
  return settings;
}

bool save_network_settings(const NetworkSettings& settings, const std::string& options_path,
                           std::string* error) {
  std::error_code ec;
  const std::filesystem::path folder = std::filesystem::path(options_path).parent_path();
  // A bare file name has an empty parent path and needs no folder.
  if (!folder.empty() && !std::filesystem::is_directory(folder, ec)) {
    std::filesystem::create_directories(folder, ec);
    if (ec) {
      if (error)
        *error = "cannot create " + folder.string() + ": " + ec.message();
      return false;
    }
  }
  return update_ini_file(
      options_path,
      [&](IniFile& ini) {
        if (settings.max_requests_per_second)
          ini.set(kNetworkSection, kRateKey, std::to_string(*settings.max_requests_per_second));
        ini.set(kNetworkSection, kBlockWaitKey, std::to_string(settings.block_wait_seconds));
      },
      error);
}

int page_rate(const NetworkSettings& settings) {
  // Only an unset rate takes the default; a stored 0 passes through as no limit.
  return settings.max_requests_per_second.value_or(kDefaultPageRate);
}

int transfer_rate(const NetworkSettings& settings) {
  return settings.max_requests_per_second.value_or(kDefaultTransferRate);
}

void apply_pacing(const NetworkSettings& settings) {
  page_pacer().set_rate(page_rate(settings));
  transfer_pacer().set_rate(transfer_rate(settings));
  set_block_wait(block_wait(settings));
}

std::chrono::milliseconds block_wait(const NetworkSettings& settings) {
  return std::chrono::seconds(settings.block_wait_seconds);
}

} // namespace kestrani
