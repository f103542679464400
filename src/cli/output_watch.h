#pragma once

#include <set>
#include <string>

namespace kestrani::cli {

// Tells, after a generation run, whether the run wrote its package file where
// asked, or only the fallback file it writes into the home folder when that
// fails. It compares the files with what was there when the watch was made:
// the package is written atomically (a new file renamed over the old one), so
// a written package is always a different file.
class OutputWatch {
public:
  OutputWatch(std::string target, std::string fallback_folder);

  // Whether target now is a regular file other than the one there at the start.
  bool target_written() const;
  // A fallback package ("package-*.csv") in the fallback folder that was not
  // there at the start; "" when there is none.
  std::string new_fallback_file() const;

private:
  struct Identity {
    bool exists = false;
    unsigned long long device = 0;
    unsigned long long inode = 0;
    long long modified_ns = 0;
    bool operator==(const Identity&) const = default;
  };
  static Identity identity(const std::string& path);
  std::set<std::string> fallback_files() const;

  std::string target_;
  std::string fallback_folder_;
  Identity target_before_;
  std::set<std::string> fallbacks_before_;
};

} // namespace kestrani::cli
