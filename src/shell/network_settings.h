#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace kestrani {

// The network part of the settings: how fast each host is asked, and how long
// collection waits when the marketplace shows its verification wall. Kept in
// the OptionsFile, section [NETWORK].
struct NetworkSettings {
  // MaxRequestsPerSecondPerHost: requests a second to any one host, 0 = no
  // limit. When the file names none, the page and listing hosts get
  // kDefaultPageRate and the gateway and picture hosts are not paced.
  std::optional<int> max_requests_per_second;
  // BlockWaitSeconds: the wait after a verification page.
  int block_wait_seconds = 60;

  bool operator==(const NetworkSettings&) const = default;
};

inline constexpr std::string_view kNetworkSection = "NETWORK";
inline constexpr std::string_view kRateKey = "MaxRequestsPerSecondPerHost";
inline constexpr std::string_view kBlockWaitKey = "BlockWaitSeconds";
inline constexpr int kMaxRate = 1000;
inline constexpr int kMaxBlockWaitSeconds = 3600;

// Reads [NETWORK] of the OptionsFile. A missing file or key, and a value that
// is not a whole number within range, gives the default.
NetworkSettings load_network_settings(const std::string& options_path);
// Writes both keys (the rate only when it is set: left to the defaults, the
// file's own key stays as it is). False with error when the file cannot be written.
bool save_network_settings(const NetworkSettings& settings, const std::string& options_path,
                           std::string* error);

// The rate of the page and listing hosts, and of the gateway and picture hosts.
int page_rate(const NetworkSettings& settings);
int transfer_rate(const NetworkSettings& settings);
// Sets the process's pacers (page_pacer, transfer_pacer) and its block wait
// (set_block_wait) to the settings.
void apply_pacing(const NetworkSettings& settings);
std::chrono::milliseconds block_wait(const NetworkSettings& settings);

// A whole number from 0 to max in text (blanks around it allowed); nullopt otherwise.
std::optional<int> bounded_number(std::string_view text, int max);

} // namespace kestrani
