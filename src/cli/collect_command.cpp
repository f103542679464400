#include "cli/collect_command.h"

#include "cli/command_support.h"
#include "cli/exit_codes.h"

namespace kestrani::cli {

int run_collect(const std::string& home_option, const CollectOptions& options, Console& console) {
  if (!options.list_file.empty() && !check_output_file("the list file", options.list_file, console))
    return kExitBadInput;
  std::string home;
  if (!prepare_home_folder(home_option, console, home))
    return kExitBadInput;
  console.error(std::string(kErrorPrefix) + "collect is not available in this build yet");
  return kExitRefused;
}

} // namespace kestrani::cli
