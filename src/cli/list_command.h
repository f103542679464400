#pragma once

#include "cli/cli_options.h"
#include "cli/console.h"

#include <string>

namespace kestrani::cli {

// `kestrani-cli list export FILE`: the window's kept item list written to a
// list file. `kestrani-cli list import FILE [--append]`: a list file's rows put
// into the window's kept list (replacing it, or after it). Returns the exit code.
int run_list(const std::string& home_option, const ListOptions& options, Console& console);

} // namespace kestrani::cli
