/*
 * Finds the simulator's binary, runs it as a child process and learns its port from the first line
 * it prints. Two pipes tie the processes together: one carries that line back, the other is the
 * child's standard input, held open for as long as it should live. start first stops an earlier
 * child, and stop may be called at any time, also from the destructor; pid_, stdin_fd_ and port_
 * carry the state between them.
 */
#include "cli/market_launcher.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace kestrani::cli {
namespace {

constexpr const char* kMarketName = "kestrani-market";

bool executable(const std::string& path) {
  // access with X_OK also succeeds for a folder that may be entered, so folders are ruled out
  // separately.
  return !path.empty() && ::access(path.c_str(), X_OK) == 0 && !std::filesystem::is_directory(path);
}

std::string own_folder() {
  std::error_code ec;
  // This link names the running program itself, so the search does not depend on the current
  // folder or on how the command was typed.
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : self.parent_path().string();
}

// Closes a descriptor when it goes.
class Fd {
public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0)
      ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  // Gives up ownership: the caller must close the descriptor, and the destructor no longer does.
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void reset() {
    if (fd_ >= 0)
      ::close(fd_);
    fd_ = -1;
  }

private:
  int fd_;
};

// Reads one line from fd, waiting at most until deadline. "" on time-out or end.
std::string read_first_line(int fd, std::chrono::steady_clock::time_point deadline) {
  std::string line;
  // Caps the line at 4095 characters before its newline; a longer one gives an empty result.
  while (line.size() < 4096) {
    // Worked out anew each round, so interrupted calls and output that trickles in cannot stretch
    // the total wait.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0)
      return {};
    pollfd p{fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR)
      continue;
    if (ready <= 0)
      return {};
    char c;
    // One byte for each successful poll, so the read does not block past the deadline.
    const ssize_t n = ::read(fd, &c, 1);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return {};
    if (c == '\n')
      return line;
    line += c;
  }
  return {};
}

void set_error(std::string* error, const std::string& text) {
  if (error)
    *error = text;
}

} // namespace

std::string find_market_binary() {
  if (const std::string folder = own_folder(); !folder.empty()) {
    const std::string beside = folder + "/" + kMarketName;
    if (executable(beside))
      return beside;
  }
#ifdef KESTRANI_MARKET_BINARY
  if (executable(KESTRANI_MARKET_BINARY))
    return KESTRANI_MARKET_BINARY;
#endif
  const char* path = std::getenv("PATH");
  std::string rest = path ? path : "";
  while (!rest.empty()) {
    const size_t colon = rest.find(':');
    // For the last entry colon is npos and substr takes all that is left. Empty entries, which a
    // shell reads as the current folder, are skipped below.
    const std::string folder = rest.substr(0, colon);
    rest = colon == std::string::npos ? std::string() : rest.substr(colon + 1);
    if (!folder.empty() && executable(folder + "/" + kMarketName))
      return folder + "/" + kMarketName;
  }
  return {};
}

int port_from_listen_line(const std::string& line) {
  const std::string marker = "http://127.0.0.1:";
  const size_t at = line.find(marker);
  if (at == std::string::npos)
    return 0;
  const std::string digits = line.substr(at + marker.size());
  // The digits must run to the end of the line: 8080 passes, 8080/ gives 0. Five digits at most
  // keep atoi in range, and 70000 then fails the limit below.
  if (digits.empty() || digits.size() > 5 ||
      digits.find_first_not_of("0123456789") != std::string::npos)
    return 0;
  const int port = std::atoi(digits.c_str());
  return port > 0 && port <= 65535 ? port : 0;
}

MarketLauncher::~MarketLauncher() {
  stop();
}

bool MarketLauncher::start(const std::string& binary, const std::vector<std::string>& extra_args,
                           const std::string& log_file, std::string* error) {
  stop();
  int in_pipe[2];
  int out_pipe[2];
  // Close-on-exec keeps the pipe's original ends out of the child, which gets only the copies made
  // by dup2. If it inherited the write end of its own input, it would never see the end of that
  // input.
  if (::pipe2(in_pipe, O_CLOEXEC) != 0) {
    set_error(error, std::string("cannot make a pipe: ") + std::strerror(errno));
    return false;
  }
  Fd in_read(in_pipe[0]), in_write(in_pipe[1]);
  if (::pipe2(out_pipe, O_CLOEXEC) != 0) {
    set_error(error, std::string("cannot make a pipe: ") + std::strerror(errno));
    return false;
  }
  Fd out_read(out_pipe[0]), out_write(out_pipe[1]);

  // Port 0 asks for any free port, so the real number is known only from the line read below.
  std::vector<std::string> args = {binary, "--port", "0", "--stop-on-eof"};
  args.insert(args.end(), extra_args.begin(), extra_args.end());
  std::vector<char*> argv;
  // The pointers refer to the strings in args, which must not change or go away before the spawn.
  for (std::string& arg : args)
    argv.push_back(arg.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in_read.get(), STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out_write.get(), STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, log_file.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // A process group of its own keeps a Ctrl-C at the terminal from reaching the child directly;
  // this process decides when it stops. Ignored signals stay ignored across exec, so SIGPIPE,
  // which the command line program ignores, is put back to its default.
  posix_spawnattr_setflags(&attributes,
                           POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  posix_spawnattr_setpgroup(&attributes, 0);
  sigset_t signals;
  sigemptyset(&signals);
  // The set is still empty here, so the child blocks no signal. The same set is filled afterwards
  // for the defaults, so this order matters.
  posix_spawnattr_setsigmask(&attributes, &signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &signals);

  pid_t pid = -1;
  const int spawned =
      ::posix_spawn(&pid, binary.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (spawned != 0) {
    set_error(error, "cannot start " + binary + ": " + std::strerror(spawned));
    return false;
  }
  pid_ = pid;
  // Kept open on purpose: it closes in stop or when this process dies, and the child then sees the
  // end of its input.
  stdin_fd_ = in_write.release();
  in_read.reset();
  // With this copy left open, a child that exits early would not end the read below, which would
  // wait out its 15 seconds.
  out_write.reset();

  const std::string line =
      read_first_line(out_read.get(), std::chrono::steady_clock::now() + std::chrono::seconds(15));
  port_ = port_from_listen_line(line);
  if (port_ == 0) {
    stop();
    set_error(error, binary + " did not say which port it listens on (see " + log_file + ")");
    return false;
  }
  // Nothing more is read from its output; it prints nothing after that line.
  return true;
}

void MarketLauncher::stop() {
  if (stdin_fd_ >= 0) {
    ::close(stdin_fd_);
    stdin_fd_ = -1;
  }
  // Also guards the kill below: a pid of 0 or -1 would signal a whole group or every process
  // within reach.
  if (pid_ <= 0)
    return;
  ::kill(pid_, SIGTERM);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  int status = 0;
  while (true) {
    const pid_t done = ::waitpid(pid_, &status, WNOHANG);
    // An error other than an interruption means there is no such child to wait for, so it counts
    // as gone.
    if (done == pid_ || (done < 0 && errno != EINTR))
      break;
    if (std::chrono::steady_clock::now() >= deadline) {
      ::kill(pid_, SIGKILL);
      // SIGKILL cannot be caught, so a blocking wait is enough here; it also collects the child so
      // no zombie is left.
      while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
      }
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Cleared so that a second stop does nothing and cannot signal a process that has since been
  // given the same pid.
  pid_ = -1;
  port_ = 0;
}

} // namespace kestrani::cli
