#pragma once

#include "cli/console.h"

#include <string>

namespace kestrani::cli {

// `kestrani-cli history`: the past runs, one line each. `kestrani-cli history
// OFFER_ID`: every package the offer went into. Returns the exit code.
int run_history(const std::string& home_option, const std::string& offer_id, Console& console);

} // namespace kestrani::cli
