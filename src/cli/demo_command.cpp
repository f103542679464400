#include "cli/demo_command.h"

#include "cli/command_support.h"
#include "cli/exit_codes.h"

namespace kestrani::cli {

int run_demo(const DemoOptions& /*options*/, Console& console) {
  console.error(std::string(kErrorPrefix) + "demo is not available in this build yet");
  return kExitRefused;
}

} // namespace kestrani::cli
