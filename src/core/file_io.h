#pragma once

#include "core/bytes.h"

#include <functional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace kestrani {

// Reads a whole file; false when it cannot be opened or read.
bool read_file(const std::string& path, Bytes& out);

// Writes a whole file atomically: the bytes go to a temporary file beside it,
// which is flushed and renamed over the target. On failure the target is left
// as it was and error (when given) gets the system's reason ("No space left on
// device"); it names no file, so no temporary name ever reaches a message.
bool write_file_atomically(const std::string& path, const Bytes& bytes,
                           std::string* error = nullptr);

// Puts up to size bytes into the open file fd as ::write does: the count
// written, or -1 with errno set.
using WriteSome = std::function<ssize_t(int fd, const char* data, size_t size)>;
// write_file_atomically with every write of the temporary file going through
// write_some, so that a disk that fails part way can be staged.
bool write_file_atomically(const std::string& path, const Bytes& bytes, std::string* error,
                           const WriteSome& write_some);

// Like write_file_atomically, but without waiting for the bytes to reach the
// disk: the file still never appears half-written under its name, yet a crash
// may leave an older copy or none. For files that can be fetched again.
bool write_file_unsynced(const std::string& path, const Bytes& bytes, std::string* error = nullptr);

// write_file_unsynced names its file by linking it through the open descriptor
// where the kernel allows that (Linux 6.10 and later, or a privileged process),
// otherwise through /proc/self/fd; it finds out by itself which way works. Tests
// turn the first way off to run the second on any kernel.
void allow_descriptor_links(bool allowed);

// A file written piece by piece as its bytes arrive (a download), which gets
// its name only once it is complete: an unnamed file in its folder (O_TMPFILE),
// or where the file system has none a temporary name beside it. Never seen
// half-written under its name; gone without a trace unless named.
//
// A file that cannot be made or written keeps the reason and takes the bytes
// that follow without writing them, so that the caller can name the failure
// with the path it meant when it comes to name the file. Used by one thread at
// a time.
class PendingFile {
public:
  // The first bytes are kept aside (see head): enough to tell a file's type.
  static constexpr size_t kHeadBytes = 16;

  explicit PendingFile(const std::string& folder);
  ~PendingFile();
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;

  // Bytes gathered before they go to the file in one write call: bodies come
  // from libcurl 16 KiB at a time, and a call costs about as much for 16 KiB
  // as for 64.
  static constexpr size_t kWriteBytes = 64 * 1024;

  // Adds bytes at the end; false once the file could not be made or written
  // (a failed write of gathered bytes shows at a later append, at flush or
  // when naming).
  bool append(const char* data, size_t size);
  // Writes the bytes gathered so far and lets their buffer go (when the body
  // is complete); false once the file could not be made or written.
  bool flush();
  // Every byte appended so far, written or not.
  unsigned long long size() const { return size_; }
  // The first kHeadBytes bytes (fewer for a shorter file).
  std::string_view head() const { return head_; }
  // Nothing went wrong so far.
  bool ok() const { return failure_ == 0; }
  // Gives the file the name path, replacing a file already there; once only.
  // False with the system's reason in error (when given) otherwise, and then
  // nothing is left under path or beside it.
  bool name(const std::string& path, std::string* error = nullptr);
  // How many pending files are open in the process now.
  static int open_count();

private:
  // Writes gathered_, keeping its buffer for more.
  bool flush_gathered();

  int fd_ = -1;
  std::string temp_path_; // not empty: a named temporary file (no unnamed files here)
  std::string head_;
  std::string gathered_; // appended, not written yet (under kWriteBytes)
  unsigned long long size_ = 0;
  int failure_ = 0; // errno of the first failure
  bool named_ = false;
};

} // namespace kestrani
