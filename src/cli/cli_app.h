#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace kestrani::cli {

struct CliIo {
  std::ostream& out;
  std::ostream& err;
  bool progress = false; // draw the progress bar on err (err is a terminal)
};

// Runs kestrani-cli with its arguments (without the program name) and returns
// its exit code (cli/exit_codes.h). Everything it prints goes to io, so that
// tests can run it in-process and read what it said.
int run_cli(const std::vector<std::string>& args, const CliIo& io);

} // namespace kestrani::cli
