/*
 * Chooses and creates a folder for a demo, runs a simulator in it and points a home folder at that
 * simulator. make_demo_folder settles the folder first, because DemoMarket sends the simulator's
 * log there. start looks up the binary and hands over to start_binary, which launches it, learns
 * its port and then writes the endpoints for that port under the home folder.
 */
#include "shell/demo_home.h"

#include "shell/endpoints.h"
#include "shell/home_folder.h"

#include <ctime>
#include <filesystem>

namespace kestrani {
namespace {

void set_error(std::string* error, const std::string& text) {
  if (error)
    *error = text;
}

// The running program's file name ("kestrani-cli"), for messages.
std::string own_name() {
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string("this program") : self.filename().string();
}

} // namespace

std::string new_demo_folder(const std::string& parent) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "demo-%Y%m%d-%H%M%S", &local);
  std::error_code ec;
  const std::filesystem::path here(parent);
  std::filesystem::path folder = here / stamp;
  // Picks a name without creating the folder. If demo-20240501-093000 exists, "-2" is tried next,
  // then "-3". A lookup that fails counts as not existing and ends the loop.
  for (int n = 2; std::filesystem::exists(folder, ec); ++n)
    folder = here / (std::string(stamp) + "-" + std::to_string(n));
  return folder.string();
}

DemoFolder make_demo_folder(const std::string& wanted, std::string& folder, std::string* error) {
  std::error_code ec;
  const std::string chosen =
      wanted.empty() ? new_demo_folder(std::filesystem::current_path(ec).string()) : wanted;
  // The caller gets the absolute path even when a check below refuses the folder.
  folder = std::filesystem::absolute(chosen, ec).string();
  // The size test keeps "/" itself from becoming an empty path.
  while (folder.size() > 1 && folder.back() == '/')
    folder.pop_back();
  if (std::filesystem::exists(folder, ec)) {
    if (!std::filesystem::is_directory(folder, ec)) {
      set_error(error, folder + " is not a folder");
      return DemoFolder::not_a_folder;
    }
    // A folder whose contents cannot be read sets ec and is refused like a full one.
    if (!std::filesystem::is_empty(folder, ec) || ec) {
      set_error(error, "the demo folder " + folder + " is not empty");
      return DemoFolder::not_empty;
    }
  }
  // An existing empty folder passes through here too: create_directories reports no error for it.
  std::filesystem::create_directories(folder, ec);
  if (ec || !std::filesystem::is_directory(folder, ec)) {
    set_error(error, "cannot create the demo folder " + folder);
    return DemoFolder::cannot_create;
  }
  return DemoFolder::ready;
}

std::string demo_home_path(const std::string& folder) {
  return folder + "/home";
}

bool prepare_demo_home(const std::string& folder, int port, std::string* error) {
  const std::string home = demo_home_path(folder);
  return ensure_home_folder(home, error) &&
         save_endpoints(Endpoints::for_local_market(port), endpoints_file_path(home), error);
}

std::string demo_shop_address(int port) {
  return "http://" + std::string(kDemoShopHost) + ":" + std::to_string(port) + "/";
}

bool DemoMarket::start(const std::string& folder, std::string* error,
                       std::vector<std::string> extra_args) {
  return start_binary(find_market_binary(), folder, error, std::move(extra_args));
}

bool DemoMarket::start_binary(const std::string& binary, const std::string& folder,
                              std::string* error, std::vector<std::string> extra_args) {
  // A simulator from an earlier start ends first. folder_ has to be set before log_file() builds
  // its path from it, and home_ stays empty unless the whole start succeeds.
  market_.stop();
  folder_ = folder;
  home_.clear();
  if (binary.empty()) {
    set_error(error,
              "kestrani-market was not found beside " + own_name() + ", in the build or on $PATH");
    return false;
  }
  MarketStartOptions options;
  options.error_log = log_file();
  options.own_process_group = true;
  options.extra_args = std::move(extra_args);
  if (!market_.start(binary, options, error))
    return false;
  // The endpoints need the port, which is known once the launch has succeeded. If they cannot be
  // written, the simulator is stopped again.
  if (!prepare_demo_home(folder, market_.port(), error)) {
    market_.stop();
    return false;
  }
  home_ = demo_home_path(folder);
  return true;
}

std::string DemoMarket::log_file() const {
  return folder_ + "/market.log";
}

} // namespace kestrani
