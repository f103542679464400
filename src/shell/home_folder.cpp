/*
 * Decides where the home folder is, makes sure it can be used and names the settings files in it.
 * The path functions simply append to home, which is why resolve_home_folder strips trailing
 * slashes.
 */
#include "shell/home_folder.h"

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace kestrani {
namespace {

std::string without_trailing_slash(std::string path) {
  while (path.size() > 1 && path.back() == '/')
    path.pop_back();
  return path;
}

// An unset variable and an empty one look the same to the callers.
std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string(value) : std::string();
}

} // namespace

std::string resolve_home_folder(const std::string& command_line_home) {
  // An absolute path keeps its meaning if the current folder changes later.
  if (!command_line_home.empty())
    return without_trailing_slash(std::filesystem::absolute(command_line_home).string());
  if (std::string home = environment("KESTRANI_HOME"); !home.empty())
    return without_trailing_slash(std::filesystem::absolute(home).string());
  std::string data = environment("XDG_DATA_HOME");
  if (data.empty()) {
    std::string user_home = environment("HOME");
    // Without HOME the result is /tmp/.local/share/kestrani.
    data = (user_home.empty() ? std::string("/tmp") : user_home) + "/.local/share";
  }
  return without_trailing_slash(data) + "/kestrani";
}

bool ensure_home_folder(const std::string& home, std::string* error) {
  std::error_code ec;
  std::filesystem::create_directories(home, ec);
  // This test decides, not ec: it also catches a plain file standing at that path.
  if (!std::filesystem::is_directory(home, ec)) {
    if (error)
      *error = "cannot create the home folder " + home;
    return false;
  }
  // Creating files in a folder takes search permission as well as write permission.
  if (::access(home.c_str(), W_OK | X_OK) != 0) {
    if (error)
      *error = "the home folder " + home + " is not writable";
    return false;
  }
  return true;
}

std::string options_file_path(const std::string& home) {
  return home + "/options/options.ini";
}

std::string endpoints_file_path(const std::string& home) {
  return home + "/options/endpoints.ini";
}

} // namespace kestrani
