#pragma once

#include "cli/cli_options.h"
#include "cli/console.h"

#include <string>

namespace kestrani::cli {

// `kestrani-cli generate`: a generation run over an item list file. Returns the
// exit code (cli/exit_codes.h).
int run_generate(const std::string& home_option, const GenerateOptions& options, Console& console);

} // namespace kestrani::cli
