/*
 * Holds the steps that commands share before their real work: preparing the home folder, opening
 * the workspace, checking paths, settling network settings and asking for credentials. The checks
 * print their own error line and return false, so a caller only has to choose an exit code. The
 * remaining helpers turn an address or a package path into the form the rest of the program uses.
 * Paths inside the home folder are derived from the string that prepare_home_folder fills in, so
 * it has to run first.
 */
#include "cli/command_support.h"

#include "shell/home_folder.h"
#include "shell/startup.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrani::cli {
namespace {

void fail(Console& console, const std::string& text) {
  console.error(kErrorPrefix + text);
}

} // namespace

// The resolved path is stored in home even when the result is false.
bool prepare_home_folder(const std::string& home_option, Console& console, std::string& home) {
  home = resolve_home_folder(home_option);
  std::string error;
  if (!ensure_home_folder(home, &error)) {
    fail(console, error);
    return false;
  }
  // Search permission (X_OK) is asked for as well, since without it files inside a readable folder
  // cannot be reached.
  if (::access(home.c_str(), R_OK | W_OK | X_OK) != 0) {
    fail(console, "the home folder " + home + " cannot be read: " + std::strerror(errno));
    return false;
  }
  return true;
}

// The notice and the result are independent: a workspace can open and still have something to
// tell, so the notice is printed in both cases.
bool open_workspace(const std::string& home, Workspace& workspace, Console& console) {
  std::string notice;
  const bool opened = workspace.open(workspace_file_path(home), &notice);
  if (!notice.empty())
    fail(console, notice);
  return opened;
}

bool check_input_file(const std::string& what, const std::string& path, Console& console) {
  if (path.empty()) {
    fail(console, what + " is missing");
    return false;
  }
  // stat follows symbolic links, so a link to a regular file passes.
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    fail(console, what + " " + path + " cannot be opened: " + std::strerror(errno));
    return false;
  }
  // Tested before opening, because opening a named pipe for reading would block until a writer
  // came.
  if (!S_ISREG(info.st_mode)) {
    fail(console, what + " " + path + " is not a file");
    return false;
  }
  // Opening is the actual test of read permission. The descriptor is closed at once, and the
  // caller opens the path again itself.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    fail(console, what + " " + path + " cannot be read: " + std::strerror(errno));
    return false;
  }
  ::close(fd);
  return true;
}

bool check_output_file(const std::string& what, const std::string& path, Console& console) {
  std::error_code ec;
  const std::filesystem::path target(path);
  if (path.empty() || path.back() == '/' || !target.has_filename()) {
    fail(console, what + " \"" + path + "\" names no file");
    return false;
  }
  // The error_code overloads answer false instead of throwing, so a target that does not exist yet
  // passes this test.
  if (std::filesystem::is_directory(target, ec)) {
    fail(console, what + " " + path + " is a folder");
    return false;
  }
  // A bare name such as items.txt has an empty parent path and stands for the current folder.
  const std::filesystem::path folder =
      target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
  if (!std::filesystem::is_directory(folder, ec)) {
    fail(console, what + " " + path + ": the folder " + folder.string() + " does not exist");
    return false;
  }
  return true;
}

// The query or fragment is cut first, then everything from the host's start through the last @
// before the path. So u:p@h/a?k=1 becomes h/a, while an @ later in the path stays.
std::string address_for_messages(std::string_view address) {
  std::string shown(address.substr(0, address.find_first_of("?#")));
  const size_t scheme = shown.find("://");
  const size_t host_start = scheme == std::string::npos ? 0 : scheme + 3;
  const size_t host_end = shown.find('/', host_start);
  const size_t at = shown.rfind('@', host_end == std::string::npos ? shown.size() : host_end);
  if (at != std::string::npos && at >= host_start)
    shown.erase(host_start, at + 1 - host_start);
  return shown;
}

} // namespace kestrani::cli

namespace kestrani::cli {

// Command line values replace the loaded ones in memory only. Pacing is applied last, so that it
// sees the merged values.
NetworkSettings network_settings_for_run(const std::string& home, const NetworkOptions& options) {
  NetworkSettings settings = load_network_settings(options_file_path(home));
  if (options.rate)
    settings.max_requests_per_second = *options.rate;
  if (options.block_wait_seconds)
    settings.block_wait_seconds = *options.block_wait_seconds;
  apply_pacing(settings);
  return settings;
}

bool start_with_credentials(AppState& state, const Endpoints& endpoints, const std::string& home,
                            MessageSink& messages, Console& console) {
  if (run_headless_startup(state, endpoints, home, messages))
    return true;
  console.error(std::string(kErrorPrefix) + "the configuration at " +
                address_for_messages(remote_config_address(endpoints)) +
                " gave no credential (options/endpoints.ini in " + home + ")");
  return false;
}

std::string package_file_path(const std::string& given, std::error_code& ec) {
  // Normalising works on the text alone: a/../b becomes b.csv below the current folder. On failure
  // the given path comes back unchanged, so the caller must look at ec.
  std::string path = std::filesystem::absolute(given, ec).lexically_normal().string();
  if (ec)
    return given;
  // Only the file's own name counts: a dot in a folder's name is no extension.
  if (std::filesystem::path(path).filename().string().find('.') == std::string::npos)
    path += ".csv";
  return path;
}

} // namespace kestrani::cli
