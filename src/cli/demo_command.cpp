#include "cli/demo_command.h"

#include "cli/collect_command.h"
#include "cli/command_support.h"
#include "cli/exit_codes.h"
#include "cli/generate_command.h"
#include "cli/interrupt.h"
#include "cli/market_launcher.h"
#include "core/save_path.h"
#include "shell/endpoints.h"
#include "shell/home_folder.h"

#include <ctime>
#include <filesystem>

namespace kestrani::cli {
namespace {

// The shop the demo collects: the simulator's first shop.
constexpr const char* kDemoShop = "putong.shop.localhost";

// "demo-20240501-093000" in the current folder; "-2", "-3", … when taken.
std::string new_demo_folder() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "demo-%Y%m%d-%H%M%S", &local);
  std::error_code ec;
  const std::filesystem::path here = std::filesystem::current_path(ec);
  std::filesystem::path folder = here / stamp;
  for (int n = 2; std::filesystem::exists(folder, ec); ++n)
    folder = here / (std::string(stamp) + "-" + std::to_string(n));
  return folder.string();
}

// A new or empty folder, made absolute; prints one line and returns false otherwise.
bool prepare_demo_folder(const std::string& wanted, Console& console, std::string& folder) {
  std::error_code ec;
  folder = std::filesystem::absolute(wanted.empty() ? new_demo_folder() : wanted, ec).string();
  while (folder.size() > 1 && folder.back() == '/')
    folder.pop_back();
  if (std::filesystem::exists(folder, ec)) {
    if (!std::filesystem::is_directory(folder, ec)) {
      console.error(std::string(kErrorPrefix) + folder + " is not a folder");
      return false;
    }
    if (!std::filesystem::is_empty(folder, ec) || ec) {
      console.error(std::string(kErrorPrefix) + "the demo folder " + folder +
                    " is not empty; name a new one with --out");
      return false;
    }
  }
  std::filesystem::create_directories(folder, ec);
  if (ec || !std::filesystem::is_directory(folder, ec)) {
    console.error(std::string(kErrorPrefix) + "cannot create the demo folder " + folder);
    return false;
  }
  return true;
}

} // namespace

int run_demo(const DemoOptions& options, Console& console) {
  std::string folder;
  if (!prepare_demo_folder(options.folder, console, folder))
    return kExitBadInput;
  const std::string binary = find_market_binary();
  if (binary.empty()) {
    console.error(std::string(kErrorPrefix) +
                  "kestrani-market was not found beside kestrani-cli, in the build or on $PATH");
    return kExitWriteFailed;
  }

  // From here on Ctrl-C stops the work in order, so the simulator is stopped too.
  InterruptHandler interrupt;
  MarketLauncher market;
  std::string error;
  if (!market.start(binary, {}, folder + "/market.log", &error)) {
    console.error(std::string(kErrorPrefix) + error);
    return kExitWriteFailed;
  }
  const int port = market.port();
  const std::string home = folder + "/home";
  if (!ensure_home_folder(home, &error) ||
      !save_endpoints(Endpoints::for_local_market(port), endpoints_file_path(home), &error)) {
    console.error(std::string(kErrorPrefix) + error);
    return kExitWriteFailed;
  }
  const std::string shop = "http://" + std::string(kDemoShop) + ":" + std::to_string(port) + "/";
  console.print("marketplace simulator: http://127.0.0.1:" + std::to_string(port) +
                " (catalogue: http://market.localhost:" + std::to_string(port) + "/)\n" +
                "home folder: " + home + "\n" + "collecting the shop " + shop + "\n");

  CollectOptions collect;
  collect.mode = "shop";
  collect.list_file = folder + "/shop-list.txt";
  collect.addresses = {shop};
  if (const int code = run_collect(home, collect, console); code != kExitOk)
    return code;

  GenerateOptions generate;
  generate.list_file = collect.list_file;
  generate.package = folder + "/shop.csv";
  generate.package_type = 5;
  generate.desc_pictures = true;
  generate.taobao_only = false;
  console.print("generating a type-5 package with description pictures\n");
  const int code = run_generate(home, generate, console);
  market.stop();
  if (code == kExitOk || code == kExitFallbackOnly) {
    const SavePathParts parts = split_save_path(generate.package);
    console.print("package: " + generate.package + "\n" + "pictures: " + parts.folder +
                  parts.base_name + "\n" + "item list: " + collect.list_file + "\n");
  }
  return code;
}

} // namespace kestrani::cli
