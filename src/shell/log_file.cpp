/*
 * Writes log text to a current file and moves full files on by renaming them. open and append both
 * go through rotate and then open_current, which expect mutex_ to be held already; locking it
 * again inside them would deadlock. copy_to takes the same mutex, so no file moves on while it
 * joins the parts.
 */
#include "shell/log_file.h"

#include "core/bytes.h"
#include "core/file_io.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

namespace kestrani {
namespace {

void set_error(std::string* error, const std::string& reason) {
  if (error)
    *error = reason;
}

} // namespace

std::string log_folder_path(const std::string& home) {
  return home + "/logs";
}

// Both limits are raised to at least 1, so the current file is always among those kept.
LogFile::LogFile(std::string folder, Limits limits)
    : folder_(std::move(folder)), limits_{std::max<size_t>(limits.max_bytes, 1),
                                          std::max(limits.kept_files, 1)} {}

LogFile::~LogFile() {
  if (fd_ >= 0)
    ::close(fd_);
}

std::string LogFile::path() const {
  return path(0);
}

std::string LogFile::path(int generation) const {
  std::string name = folder_ + "/kestrani.log";
  if (generation > 0)
    name += "." + std::to_string(generation);
  return name;
}

bool LogFile::is_open() const {
  std::lock_guard lock(mutex_);
  return fd_ >= 0;
}

bool LogFile::open(std::string* error) {
  std::lock_guard lock(mutex_);
  std::error_code ec;
  std::filesystem::create_directories(folder_, ec);
  if (ec) {
    set_error(error, ec.message());
    return false;
  }
  // Has to come before open_current, whose O_TRUNC would wipe the previous log. Clearing rotated_
  // afterwards keeps earlier programs' files out of copy_to.
  rotate(); // the previous program's log becomes kestrani.log.1
  rotated_ = 0;
  return open_current(error);
}

bool LogFile::open_current(std::string* error) {
  fd_ = ::open(path().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);
  if (fd_ < 0) {
    set_error(error, std::strerror(errno));
    return false;
  }
  size_ = 0;
  return true;
}

// kestrani.log.N-1 → .N (the oldest dropped), …, kestrani.log → .1.
void LogFile::rotate() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  std::error_code ignored;
  const int last = limits_.kept_files - 1;
  if (last == 0) {
    std::filesystem::remove(path(0), ignored);
    return;
  }
  // Going from the oldest to the newest, each rename finds its target free. With five files .4 is
  // removed, .3 becomes .4, and at last kestrani.log becomes .1.
  std::filesystem::remove(path(last), ignored);
  for (int generation = last - 1; generation >= 0; --generation)
    std::filesystem::rename(path(generation), path(generation + 1), ignored);
}

void LogFile::append(std::string_view text) {
  std::lock_guard lock(mutex_);
  if (fd_ < 0 || text.empty())
    return;
  // With a limit of 100, 90 bytes held and 20 to come, a new file is begun. Text longer than the
  // limit goes whole into an empty file.
  if (size_ > 0 && size_ + text.size() > limits_.max_bytes) {
    rotate();
    ++rotated_;
    // On failure fd_ is negative, so later calls return at once.
    if (!open_current(nullptr))
      return;
  }
  size_t written = 0;
  while (written < text.size()) {
    const ssize_t n = ::write(fd_, text.data() + written, text.size() - written);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      break; // a full disk: the log on disk stops short, the program goes on
    written += static_cast<size_t>(n);
  }
  size_ += written;
}

bool LogFile::copy_to(const std::string& path_out, std::string* error) const {
  std::lock_guard lock(mutex_);
  // After two rotations copying starts at .2; after seven, with five files kept, at .4.
  const int oldest = std::min(rotated_, limits_.kept_files - 1);
  Bytes whole;
  for (int generation = oldest; generation >= 0; --generation) {
    Bytes part;
    if (!read_file(path(generation), part)) {
      if (generation > 0)
        continue; // moved away meanwhile by hand: copy what is there
      set_error(error, std::strerror(errno));
      return false;
    }
    whole += part;
  }
  return write_file_atomically(path_out, whole, error);
}

} // namespace kestrani
