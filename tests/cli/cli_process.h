#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kestrani::test {

// A program (the built kestrani-cli, or a tool such as iconv) run as a
// separate process, its standard output and error read as they come. The
// destructor kills a process still running.
class CliProcess {
public:
  // Starts argv[0] (a path, or a name looked up on $PATH) in working_folder
  // ("" for the current one); extra_env adds NAME=VALUE entries.
  explicit CliProcess(std::vector<std::string> argv, const std::string& working_folder = "",
                      std::vector<std::string> extra_env = {});
  ~CliProcess();
  CliProcess(const CliProcess&) = delete;
  CliProcess& operator=(const CliProcess&) = delete;

  bool started() const { return pid_ > 0 || exit_code_ >= 0; }

  // Waits until standard output holds text; false when the deadline passed or
  // the output ended first.
  bool wait_for_output(const std::string& text,
                       std::chrono::milliseconds deadline = std::chrono::seconds(60));
  void send_signal(int number);

  // Waits for the end: the exit code, 128 + n for a signal, -1 when the deadline passed.
  int wait(std::chrono::milliseconds deadline = std::chrono::seconds(120));

  std::string out() const;
  std::string err() const;

private:
  void read_into(int fd, std::string& target);

  pid_t pid_ = -1;
  int exit_code_ = -1;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::string out_;
  std::string err_;
  int open_streams_ = 0;
  std::thread out_reader_;
  std::thread err_reader_;
};

// The built kestrani-cli followed by args.
std::vector<std::string> cli_command(std::vector<std::string> args);

// Runs a program to its end (see CliProcess).
struct CliResult {
  int code = -1;
  std::string out;
  std::string err;
};
CliResult run_program(std::vector<std::string> argv, const std::string& working_folder = "");
// Runs the built kestrani-cli with args to its end.
CliResult run_cli_process(std::vector<std::string> args, const std::string& working_folder = "");

} // namespace kestrani::test
