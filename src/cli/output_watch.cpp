/*
 * Records the target's file identity and the set of fallback packages at construction, then
 * answers each query by reading the disk again and comparing. An object must therefore exist
 * before the run it is to judge.
 */
#include "cli/output_watch.h"

#include <filesystem>
#include <sys/stat.h>

namespace kestrani::cli {

// The two snapshots read target_ and fallback_folder_, so those members must stay declared before
// them.
OutputWatch::OutputWatch(std::string target, std::string fallback_folder)
    : target_(std::move(target)), fallback_folder_(std::move(fallback_folder)),
      target_before_(identity(target_)), fallbacks_before_(fallback_files()) {}

OutputWatch::Identity OutputWatch::identity(const std::string& path) {
  struct stat info {};
  // An empty path, a failed stat and anything but a regular file all give exists == false.
  if (path.empty() || ::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
    return {};
  return {true, static_cast<unsigned long long>(info.st_dev),
          static_cast<unsigned long long>(info.st_ino),
          static_cast<long long>(info.st_mtim.tv_sec) * 1000000000LL + info.st_mtim.tv_nsec};
}

bool OutputWatch::target_written() const {
  const Identity now = identity(target_);
  return now.exists && !(now == target_before_);
}

std::set<std::string> OutputWatch::fallback_files() const {
  std::set<std::string> names;
  std::error_code ec;
  // A folder that cannot be read ends the loop through ec instead of throwing.
  for (std::filesystem::directory_iterator it(fallback_folder_, ec), end; !ec && it != end;
       it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.rfind("package-", 0) == 0 && it->path().extension() == ".csv")
      names.insert(it->path().string());
  }
  return names;
}

std::string OutputWatch::new_fallback_file() const {
  for (const std::string& path : fallback_files()) {
    if (!fallbacks_before_.count(path))
      return path;
  }
  return {};
}

} // namespace kestrani::cli
