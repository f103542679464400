/*
 * Runs a program with both output streams on pipes, so that a test can watch, signal and reap it.
 * The constructor spawns the child and starts two threads; each runs read_into, which appends to
 * out_ or err_ under mutex_ and wakes the waiters on changed_. open_streams_ counts the pipes that
 * have not ended, and wait() reaps the child once it reaches 0. pid_ is positive only between a
 * successful start and that reaping, which guards every kill and waitpid.
 */
#include "cli_process.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace kestrani::test {

std::vector<std::string> cli_command(std::vector<std::string> args) {
  args.insert(args.begin(), KESTRANI_CLI_BINARY);
  return args;
}

CliProcess::CliProcess(std::vector<std::string> args, const std::string& working_folder,
                       std::vector<std::string> extra_env) {
  std::vector<char*> argv;
  for (std::string& arg : args)
    argv.push_back(arg.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_strings;
  for (char** e = environ; *e != nullptr; ++e)
    env_strings.emplace_back(*e);
  env_strings.insert(env_strings.end(), extra_env.begin(), extra_env.end());
  std::vector<char*> envp;
  for (std::string& entry : env_strings)
    envp.push_back(entry.data());
  envp.push_back(nullptr);

  int out_pipe[2];
  int err_pipe[2];
  // Close-on-exec keeps the original pipe ends out of the child; the copies made by dup2 stay open
  // there.
  if (::pipe2(out_pipe, O_CLOEXEC) != 0)
    return;
  if (::pipe2(err_pipe, O_CLOEXEC) != 0) {
    ::close(out_pipe[0]);
    ::close(out_pipe[1]);
    return;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err_pipe[1], STDERR_FILENO);
  if (!working_folder.empty())
    posix_spawn_file_actions_addchdir_np(&actions, working_folder.c_str());
  pid_t pid = -1;
  const int spawned = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  // The parent's write ends are closed next, whether or not the start worked: while it held them,
  // the readers would never see the end of the output.
  posix_spawn_file_actions_destroy(&actions);
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  if (spawned != 0) {
    ::close(out_pipe[0]);
    ::close(err_pipe[0]);
    err_ = "cannot start " + args[0] + ": " + std::strerror(spawned);
    return;
  }
  pid_ = pid;
  // Set before the threads start, as each of them counts it down.
  open_streams_ = 2;
  out_reader_ = std::thread([this, fd = out_pipe[0]] { read_into(fd, out_); });
  err_reader_ = std::thread([this, fd = err_pipe[0]] { read_into(fd, err_); });
}

CliProcess::~CliProcess() {
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    wait(std::chrono::seconds(30));
  }
  if (out_reader_.joinable())
    out_reader_.join();
  if (err_reader_.joinable())
    err_reader_.join();
}

void CliProcess::read_into(int fd, std::string& target) {
  char buffer[4096];
  while (true) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR)
      continue;
    if (got <= 0)
      break;
    std::lock_guard lock(mutex_);
    target.append(buffer, static_cast<size_t>(got));
    changed_.notify_all();
  }
  ::close(fd);
  std::lock_guard lock(mutex_);
  --open_streams_;
  changed_.notify_all();
}

// Searches all output so far, so text that came earlier or was split over two reads is found. The
// end of both streams also wakes it, hence the second search.
bool CliProcess::wait_for_output(const std::string& text, std::chrono::milliseconds deadline) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, deadline, [&] {
    return out_.find(text) != std::string::npos || open_streams_ == 0;
  }) && out_.find(text) != std::string::npos;
}

void CliProcess::send_signal(int number) {
  // kill with a pid of -1 would signal every process it may reach.
  if (pid_ > 0)
    ::kill(pid_, number);
}

// Returns -1 at the deadline and leaves the child running, so it can be called again. After
// reaping, it returns the stored code.
int CliProcess::wait(std::chrono::milliseconds deadline) {
  if (pid_ <= 0)
    return exit_code_;
  // The output ends when the process (and whatever inherited its pipes) does.
  {
    std::unique_lock lock(mutex_);
    if (!changed_.wait_for(lock, deadline, [&] { return open_streams_ == 0; }))
      return -1;
  }
  int status = 0;
  pid_t done = -1;
  while ((done = ::waitpid(pid_, &status, 0)) < 0 && errno == EINTR) {
  }
  if (done != pid_)
    return -1;
  pid_ = -1;
  // Signals are mapped as a shell does: SIGKILL gives 128 + 9 = 137.
  exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  if (out_reader_.joinable())
    out_reader_.join();
  if (err_reader_.joinable())
    err_reader_.join();
  return exit_code_;
}

std::string CliProcess::out() const {
  std::lock_guard lock(mutex_);
  return out_;
}

std::string CliProcess::err() const {
  std::lock_guard lock(mutex_);
  return err_;
}

CliResult run_cli_process(std::vector<std::string> args, const std::string& working_folder) {
  return run_program(cli_command(std::move(args)), working_folder);
}

CliResult run_program(std::vector<std::string> argv, const std::string& working_folder) {
  CliProcess process(std::move(argv), working_folder);
  CliResult result;
  // If this times out, code is -1 and the destructor kills the child.
  result.code = process.wait();
  result.out = process.out();
  result.err = process.err();
  return result;
}

} // namespace kestrani::test
