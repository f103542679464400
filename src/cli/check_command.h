#pragma once

#include "cli/cli_options.h"
#include "cli/console.h"

#include <string>

namespace kestrani::cli {

// `kestrani-cli check PACKAGE`: the package checked against the listing
// assistant's limits of the settings file's [RULES], each problem printed and
// the report written beside the package. Returns the exit code: 0 no problem,
// 6 problems found, 2 a file that is no package (nothing written).
int run_check(const std::string& home_option, const CheckOptionsCli& options, Console& console);

} // namespace kestrani::cli
