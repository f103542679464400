/*
 * Starts the simulator as a child process, learns its port from the first line it prints, and ends
 * it again. start ties the child's input and output to pipes, and read_first_line waits for the
 * line until a deadline. From the spawn on, pid_ and the two descriptors belong to the object, and
 * stop gives them up, also when start fails halfway. wait_for_end collects the exit status, which
 * must happen once per child.
 */
#include "shell/market_launcher.h"

#include <cerrno>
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

namespace kestrani {
namespace {

constexpr const char* kMarketName = "kestrani-market";

bool executable(const std::string& path) {
  // Folders usually carry the execute bit too, so access alone would accept them.
  return !path.empty() && ::access(path.c_str(), X_OK) == 0 && !std::filesystem::is_directory(path);
}

std::string own_folder() {
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : self.parent_path().string();
}

// Closes a descriptor when it goes, unless released.
class Fd {
public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() { reset(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  // The caller must close the descriptor from here on; the destructor then finds -1 and leaves it
  // alone.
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

// output_ended also stands for a failed poll or read, and time_up for a line that reaches 4096
// characters without ending.
enum class LineEnd { newline, output_ended, time_up };

// Reads one line from fd, a byte at a time so that nothing after it is taken,
// waiting at most until deadline. What came so far when the line does not end.
std::string read_first_line(int fd, std::chrono::steady_clock::time_point deadline, LineEnd& end) {
  std::string line;
  end = LineEnd::time_up;
  while (line.size() < 4096) {
    // Worked out anew for each byte, so slow output or interrupted calls cannot stretch the
    // deadline.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0)
      return line;
    pollfd p{fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR)
      continue;
    if (ready == 0)
      return line;
    char c;
    const ssize_t n = ready < 0 ? -1 : ::read(fd, &c, 1);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0) {
      end = LineEnd::output_ended;
      return line;
    }
    if (c == '\n') {
      end = LineEnd::newline;
      return line;
    }
    line += c;
  }
  return line;
}

void set_error(std::string* error, const std::string& text) {
  if (error)
    *error = text;
}

// Follows the shell's convention: exit(3) gives 3, an end by SIGTERM (15) gives 143.
int exit_code_of(int status) {
  if (WIFEXITED(status))
    return WEXITSTATUS(status);
  if (WIFSIGNALED(status))
    return 128 + WTERMSIG(status);
  return -1;
}

// Waits for pid until deadline: its exit code once it ended, -1 when it could
// not be waited for; false when the deadline passed first.
bool wait_for_end(pid_t pid, std::chrono::steady_clock::time_point deadline, int& code) {
  while (true) {
    int status = 0;
    // Checked before the clock is, so a child that has already ended is collected even when the
    // deadline has passed.
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) {
      code = exit_code_of(status);
      return true;
    }
    if (done < 0 && errno != EINTR) {
      code = -1;
      return true;
    }
    if (std::chrono::steady_clock::now() >= deadline)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

} // namespace

// The folder of the running program comes first, then the path set at build time if there is one,
// then $PATH from left to right. An empty result means not found.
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
    const std::string folder = rest.substr(0, colon);
    rest = colon == std::string::npos ? std::string() : rest.substr(colon + 1);
    // An empty $PATH entry is skipped rather than taken as the current folder.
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
  if (digits.empty() || digits.size() > 5 ||
      digits.find_first_not_of("0123456789") != std::string::npos)
    return 0;
  const int port = std::atoi(digits.c_str());
  return port > 0 && port <= 65535 ? port : 0;
}

MarketLauncher::~MarketLauncher() {
  stop();
}

bool MarketLauncher::start(const std::string& binary, const MarketStartOptions& options,
                           std::string* error) {
  // Comes before options_ is replaced, so an earlier simulator is stopped with its own deadline.
  stop();
  options_ = options;
  exit_code_ = -1;
  if (binary.empty()) {
    set_error(error, std::string("no ") + kMarketName + " binary was given");
    return false;
  }
  int in_pipe[2];
  int out_pipe[2];
  // O_CLOEXEC keeps the pipe ends out of the child except for the copies dup2 makes. A child
  // holding the write end of its own input would not see that input end.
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

  // Port 0 asks for any free port, so the number has to come back on the line read below.
  std::vector<std::string> args = {binary, "--port", "0", "--stop-on-eof"};
  args.insert(args.end(), options.extra_args.begin(), options.extra_args.end());
  std::vector<char*> argv;
  // argv points into the strings of args, so args must stay unchanged until posix_spawn returns.
  for (std::string& arg : args)
    argv.push_back(arg.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in_read.get(), STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out_write.get(), STDOUT_FILENO);
  if (!options.error_log.empty())
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, options.error_log.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // It starts with no signal blocked and the stopping signals at their
  // defaults, whatever this process has done with them.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  if (options.own_process_group) {
    flags |= POSIX_SPAWN_SETPGROUP;
    // Group 0 means a new group named after the child's own pid. Ctrl+C in the terminal goes to
    // the foreground group and so does not reach it.
    posix_spawnattr_setpgroup(&attributes, 0);
  }
  posix_spawnattr_setflags(&attributes, flags);
  sigset_t signals;
  sigemptyset(&signals);
  // The set is still empty here, which unblocks everything; the signals added next are for the
  // defaults alone.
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
    // posix_spawn returns its error number instead of setting errno.
    set_error(error, "cannot start " + binary + ": " + std::strerror(spawned));
    return false;
  }
  pid_ = pid;
  stdin_fd_ = in_write.release();
  in_read.reset();
  // While this process held the write end, the child's exit would not show as the end of its
  // output.
  out_write.reset();
  // Stays open after the first line, because a later write by the child to a closed pipe would
  // raise SIGPIPE.
  stdout_fd_ = out_read.release();

  LineEnd end = LineEnd::time_up;
  const std::string line =
      read_first_line(stdout_fd_, std::chrono::steady_clock::now() + options.port_deadline, end);
  port_ = end == LineEnd::newline ? port_from_listen_line(line) : 0;
  if (port_ == 0) {
    // Tell a simulator that gave up by itself (bad arguments, a taken port)
    // from one that is stopped here. Its output ends as it exits, a moment
    // before it can be waited for.
    const auto wait_until =
        std::chrono::steady_clock::now() +
        (end == LineEnd::output_ended ? options.stop_deadline : std::chrono::milliseconds(0));
    int code = -1;
    const bool ended_alone = wait_for_end(pid_, wait_until, code);
    if (ended_alone) {
      exit_code_ = code;
      // The child has been collected and its pid may be reused, so stop() must not signal it; it
      // then just closes the pipes and keeps exit_code_.
      pid_ = -1;
    }
    stop();
    std::string text = binary + " did not say which port it listens on";
    if (!line.empty())
      text += " (it said \"" + line + "\")";
    // An exit code that results from stopping the child here is left out, as it says nothing about
    // the cause.
    if (ended_alone && exit_code_ >= 0)
      text += "; it ended with exit code " + std::to_string(exit_code_);
    if (!options.error_log.empty())
      text += " (see " + options.error_log + ")";
    set_error(error, text);
    return false;
  }
  return true;
}

int MarketLauncher::stop() {
  // kill with -1 would signal every process the user may reach, so the test also guards the calls
  // below. A repeated stop() skips this part and returns the same exit code.
  if (pid_ > 0) {
    if (options_.end_input_on_stop && stdin_fd_ >= 0) {
      ::close(stdin_fd_);
      stdin_fd_ = -1;
    }
    ::kill(pid_, SIGTERM);
    int code = -1;
    if (!wait_for_end(pid_, std::chrono::steady_clock::now() + options_.stop_deadline, code)) {
      ::kill(pid_, SIGKILL);
      int status = 0;
      pid_t done = -1;
      // SIGKILL cannot be caught or ignored, so this wait has no deadline; it is repeated when a
      // signal interrupts it.
      while ((done = ::waitpid(pid_, &status, 0)) < 0 && errno == EINTR) {
      }
      code = done == pid_ ? exit_code_of(status) : -1;
    }
    exit_code_ = code;
    pid_ = -1;
  }
  close_pipes();
  port_ = 0;
  return exit_code_;
}

void MarketLauncher::close_pipes() {
  // Pointers let the loop reset the members themselves, so a second call closes nothing twice.
  for (int* fd : {&stdin_fd_, &stdout_fd_})
    if (*fd >= 0) {
      ::close(*fd);
      *fd = -1;
    }
}

} // namespace kestrani
