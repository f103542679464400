#pragma once

#include "cli/cli_options.h"
#include "cli/console.h"

#include <string>

namespace kestrani::cli {

// kestrani-cli watch: asks the marketplace again for the offers generated
// before and reports what changed since. Exit 0 with no change, 7 with changes.
int run_watch(const std::string& home_option, const WatchOptions& options, Console& console);

} // namespace kestrani::cli
