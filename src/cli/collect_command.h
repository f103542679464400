#pragma once

#include "cli/cli_options.h"
#include "cli/console.h"

#include <string>

namespace kestrani::cli {

// `kestrani-cli collect`: address intake for every address, then the item list
// written to a list file once every crawl has ended. Returns the exit code.
// Where collect writes the item list when no --list is given: items.txt in the home folder.
std::string default_list_file(const std::string& home);

int run_collect(const std::string& home_option, const CollectOptions& options, Console& console);

} // namespace kestrani::cli
