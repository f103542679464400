#include "cli/cli_app.h"

#include <csignal>
#include <iostream>
#include <unistd.h>

int main(int argc, char** argv) {
  // A reader that goes away (generate | head -1) must not end the run: writes
  // to a closed pipe fail quietly instead of raising SIGPIPE.
  std::signal(SIGPIPE, SIG_IGN);
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i)
    args.emplace_back(argv[i]);
  const kestrani::cli::CliIo io{std::cout, std::cerr, ::isatty(STDERR_FILENO) == 1};
  return kestrani::cli::run_cli(args, io);
}
