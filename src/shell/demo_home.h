#pragma once

#include "shell/market_launcher.h"

#include <string>
#include <vector>

namespace kestrani {

// The demo: a marketplace simulator on a free loopback port and, in a demo
// folder, a fresh home folder whose endpoints point at it. Both programs
// (`kestrani-cli demo`, `kestrani --demo`) set it up with the same calls.
//
//   DIR/             the folder the demo works in
//   DIR/market.log   the simulator's standard error
//   DIR/home/        the home folder (options/endpoints.ini)

// The shop the demo collects: the simulator's first shop.
inline constexpr const char* kDemoShopHost = "putong.shop.localhost";

// parent/demo-20240501-093000 (local time); "-2", "-3", … appended when taken.
std::string new_demo_folder(const std::string& parent);

enum class DemoFolder { ready, not_a_folder, not_empty, cannot_create };

// Makes wanted (or, when "", a new demo folder in the current folder) an
// existing empty folder and sets folder to its absolute path, without a
// trailing "/". Anything but ready comes with error set.
DemoFolder make_demo_folder(const std::string& wanted, std::string& folder,
                            std::string* error = nullptr);

// DIR/home
std::string demo_home_path(const std::string& folder);

// Makes DIR/home and writes its options/endpoints.ini so that every host and
// page address is the simulator's on port. False, with error set, on failure.
bool prepare_demo_home(const std::string& folder, int port, std::string* error = nullptr);

// "http://putong.shop.localhost:PORT/", the shop address the demo collects.
std::string demo_shop_address(int port);

// The simulator and the home folder of one demo, for as long as the object
// lives (or until stop()). One thread uses an object at a time.
//
//   DemoMarket demo;
//   if (!demo.start(folder, &error))
//     show(error);
//   run_with_home(demo.home());
class DemoMarket {
public:
  DemoMarket() = default;
  ~DemoMarket() = default; // the launcher stops the simulator
  DemoMarket(const DemoMarket&) = delete;
  DemoMarket& operator=(const DemoMarket&) = delete;

  // Finds kestrani-market (see find_market_binary), starts it in a process
  // group of its own with its standard error going to DIR/market.log, and
  // prepares DIR/home. False, with a message for the user in error, when the
  // binary is missing, does not start, or the home folder cannot be made; no
  // simulator is left running then. folder must exist.
  // extra_args go to the simulator after the launcher's own.
  bool start(const std::string& folder, std::string* error = nullptr,
             std::vector<std::string> extra_args = {});
  // The same with a given binary ("" counts as missing).
  bool start_binary(const std::string& binary, const std::string& folder,
                    std::string* error = nullptr, std::vector<std::string> extra_args = {});

  bool running() const { return market_.running(); }
  int port() const { return market_.port(); }
  const std::string& folder() const { return folder_; }
  const std::string& home() const { return home_; }
  std::string log_file() const;

  // Stops the simulator; its exit code (see MarketLauncher::stop).
  int stop() { return market_.stop(); }

private:
  MarketLauncher market_;
  std::string folder_;
  std::string home_;
};

} // namespace kestrani
