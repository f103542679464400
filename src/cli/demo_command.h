#pragma once

#include "cli/cli_options.h"
#include "cli/console.h"

namespace kestrani::cli {

// `kestrani-cli demo`: the simulator, a fresh home folder pointing at it, a
// shop collected and a type-5 package generated. Returns the exit code.
int run_demo(const DemoOptions& options, Console& console);

} // namespace kestrani::cli
