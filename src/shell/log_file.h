#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>

namespace kestrani {

// How much of the log the disk keeps: files of at most max_bytes (a line
// never splits), kept_files of them with the current one.
struct LogFileLimits {
  size_t max_bytes = size_t{8} << 20;
  int kept_files = 5;
};

// The whole operation log on disk, in the home folder's logs/ folder:
// kestrani.log is this program's log, begun afresh at each start; the older
// ones are kestrani.log.1 (the newest) to kestrani.log.N. A log that grows
// past max_bytes moves on to a new file the same way, so the disk holds at
// most kept_files files. Every line the program logs goes here, and only
// here: memory keeps none of it once the file is open.
//
// append() may be called from any thread; every call is one write.
class LogFile {
public:
  using Limits = LogFileLimits;

  explicit LogFile(std::string folder, Limits limits = {});
  ~LogFile();
  LogFile(const LogFile&) = delete;
  LogFile& operator=(const LogFile&) = delete;

  // Makes the folder, moves the earlier logs on and opens a new file. False,
  // with the system's reason in error, when that fails (append() then does
  // nothing).
  bool open(std::string* error = nullptr);
  bool is_open() const;

  void append(std::string_view text);

  // Copies this program's log (its files still kept, oldest first) into one
  // file at path, written atomically. False, with the system's reason in
  // error, when the log cannot be read or the file cannot be written.
  bool copy_to(const std::string& path, std::string* error = nullptr) const;

  const std::string& folder() const { return folder_; }
  std::string path() const;               // the current file
  std::string path(int generation) const; // 0 the current one, 1 the one before…

private:
  void rotate();
  bool open_current(std::string* error);

  const std::string folder_;
  const Limits limits_;
  mutable std::mutex mutex_;
  int fd_ = -1;
  size_t size_ = 0;
  int rotated_ = 0; // files this program moved on to since it started
};

// <home>/logs
std::string log_folder_path(const std::string& home);

} // namespace kestrani
