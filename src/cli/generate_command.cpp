#include "cli/generate_command.h"

#include "cli/command_support.h"
#include "cli/exit_codes.h"

namespace kestrani::cli {

int run_generate(const std::string& home_option, const GenerateOptions& options, Console& console) {
  if (!check_input_file("the list file", options.list_file, console))
    return kExitBadInput;
  if (!options.package.empty() && !check_output_file("the package file", options.package, console))
    return kExitBadInput;
  std::string home;
  if (!prepare_home_folder(home_option, console, home))
    return kExitBadInput;
  console.error(std::string(kErrorPrefix) + "generate is not available in this build yet");
  return kExitRefused;
}

} // namespace kestrani::cli
