/*
 * Chains the other commands against a local simulator. A demo folder is made, the simulator starts
 * and yields a port and a home folder, one shop is collected into shop-list.txt, and that same
 * file feeds the generation of shop.csv. A step that fails ends the run with its own exit code, so
 * later steps can rely on what earlier ones wrote.
 */
#include "cli/demo_command.h"

#include "cli/collect_command.h"
#include "cli/command_support.h"
#include "cli/exit_codes.h"
#include "cli/generate_command.h"
#include "cli/interrupt.h"
#include "core/save_path.h"
#include "shell/demo_home.h"

namespace kestrani::cli {

int run_demo(const DemoOptions& options, Console& console) {
  std::string folder;
  std::string error;
  if (const DemoFolder made = make_demo_folder(options.folder, folder, &error);
      made != DemoFolder::ready) {
    if (made == DemoFolder::not_empty)
      error += "; name a new one with --out";
    console.error(std::string(kErrorPrefix) + error);
    return kExitBadInput;
  }

  // From here on Ctrl-C stops the work in order, so the simulator is stopped too.
  InterruptHandler interrupt;
  // Declared after the interrupt handler and so destroyed before it: on an early return the signal
  // handlers stay in place until the simulator object is gone.
  DemoMarket demo;
  if (!demo.start(folder, &error)) {
    console.error(std::string(kErrorPrefix) + error);
    return kExitWriteFailed;
  }
  const int port = demo.port();
  const std::string& home = demo.home();
  const std::string shop = demo_shop_address(port);
  console.print("marketplace simulator: http://127.0.0.1:" + std::to_string(port) +
                " (catalogue: http://market.localhost:" + std::to_string(port) + "/)\n" +
                "home folder: " + home + "\n" + "collecting the shop " + shop + "\n");

  CollectOptions collect;
  collect.mode = "shop";
  collect.list_file = folder + "/shop-list.txt";
  collect.addresses = {shop};
  // The generation reads the list written here, so it starts only after a collection that returned
  // 0.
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
  demo.stop();
  if (code == kExitOk || code == kExitFallbackOnly) {
    // The picture folder is the package path cut before the first dot of its name: shop.csv has
    // its pictures in shop beside it.
    const SavePathParts parts = split_save_path(generate.package);
    console.print("package: " + generate.package + "\n" + "pictures: " + parts.folder +
                  parts.base_name + "\n" + "item list: " + collect.list_file + "\n");
  }
  return code;
}

} // namespace kestrani::cli
