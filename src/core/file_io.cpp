#include "core/file_io.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrani {
namespace {

class FileDescriptor {
public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0)
      ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }

private:
  int fd_;
};

// The error is the system's reason alone: the caller names the file in its
// own words, and the temporary name beside it never reaches the user.
void set_error(std::string* error, int err) {
  if (error)
    *error = std::strerror(err);
}

} // namespace

bool read_file(const std::string& path, Bytes& out) {
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0)
    return false;
  Bytes data;
  char buffer[65536];
  while (true) {
    ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR)
        continue;
      return false;
    }
    if (n == 0)
      break;
    data.append(buffer, static_cast<size_t>(n));
  }
  out = std::move(data);
  return true;
}

namespace {

// Puts every byte into fd through write_some, going on after short writes and
// interruptions; false with errno set when a write fails.
bool write_all(int fd, std::string_view bytes, const WriteSome& write_some) {
  size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = write_some(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0) {
      if (errno == EINTR)
        continue;
      return false;
    }
    written += static_cast<size_t>(n);
  }
  return true;
}

bool write_file_replacing(const std::string& path, const Bytes& bytes, std::string* error,
                          bool sync, const WriteSome& write_some) {
  std::string temp = path + ".XXXXXX";
  FileDescriptor fd(::mkostemp(temp.data(), O_CLOEXEC));
  if (fd.get() < 0) {
    set_error(error, errno);
    return false;
  }
  if (!write_all(fd.get(), bytes, write_some)) {
    int err = errno;
    ::unlink(temp.c_str());
    set_error(error, err);
    return false;
  }
  // mkostemp creates the file 0600; a package or list file is an ordinary document.
  ::fchmod(fd.get(), 0644);
  if ((sync && ::fsync(fd.get()) != 0) || ::close(fd.release()) != 0) {
    int err = errno;
    ::unlink(temp.c_str());
    set_error(error, err);
    return false;
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    int err = errno;
    ::unlink(temp.c_str());
    set_error(error, err);
    return false;
  }
  return true;
}

ssize_t write_to_file(int fd, const char* data, size_t size) {
  return ::write(fd, data, size);
}

} // namespace

bool write_file_atomically(const std::string& path, const Bytes& bytes, std::string* error) {
  return write_file_replacing(path, bytes, error, /*sync=*/true, write_to_file);
}

bool write_file_atomically(const std::string& path, const Bytes& bytes, std::string* error,
                           const WriteSome& write_some) {
  return write_file_replacing(path, bytes, error, /*sync=*/true, write_some);
}

namespace {

// An unnamed file in the folder path will be in (O_TMPFILE); -1 where the
// kernel or the file system has none.
int open_unnamed_beside(const std::string& path) {
  const size_t slash = path.rfind('/');
  const std::string folder =
      slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  return ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644);
}

// Set once the kernel refused to link an unnamed file by its descriptor alone:
// before Linux 6.10 only a process with CAP_DAC_READ_SEARCH may.
std::atomic<bool> descriptor_link_refused{false};

// Links the unnamed file fd under path; errno is set on failure. Linking by the
// descriptor itself spares the kernel resolving /proc/self/fd/N for every
// file, a large share of what naming a picture costs; where that is refused,
// the /proc link does the same.
bool link_unnamed_file(int fd, const std::string& path) {
  if (!descriptor_link_refused.load(std::memory_order_relaxed)) {
    if (::linkat(fd, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH) == 0)
      return true;
    if (errno != ENOENT && errno != EPERM)
      return false;
  }
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) != 0)
    return false;
  // The same link by /proc worked, so the kernel refused the other way.
  descriptor_link_refused.store(true, std::memory_order_relaxed);
  return true;
}

// Gives the complete unnamed file fd the name path. A file already there is
// replaced the way write_file_replacing does it: the new one is linked under a
// temporary name beside it, then renamed over it. errno is set on failure.
bool name_unnamed_file(int fd, const std::string& path) {
  if (link_unnamed_file(fd, path))
    return true;
  if (errno != EEXIST)
    return false;
  static std::atomic<unsigned> next_temp{0};
  for (int tries = 0; tries < 100; ++tries) {
    const std::string temp = path + "." + std::to_string(::getpid()) + "-" +
                             std::to_string(next_temp.fetch_add(1)) + ".part";
    if (!link_unnamed_file(fd, temp)) {
      if (errno == EEXIST)
        continue;
      return false;
    }
    if (::rename(temp.c_str(), path.c_str()) == 0)
      return true;
    const int err = errno;
    ::unlink(temp.c_str());
    errno = err;
    return false;
  }
  errno = EEXIST;
  return false;
}

} // namespace

void allow_descriptor_links(bool allowed) {
  descriptor_link_refused.store(!allowed, std::memory_order_relaxed);
}

bool write_file_unsynced(const std::string& path, const Bytes& bytes, std::string* error) {
  // Written unnamed and named once complete: no name to create, change the
  // mode of and rename for every picture, and nothing left behind by a crash.
  FileDescriptor fd(open_unnamed_beside(path));
  if (fd.get() < 0)
    return write_file_replacing(path, bytes, error, /*sync=*/false, write_to_file);
  if (!write_all(fd.get(), bytes, write_to_file)) {
    set_error(error, errno);
    return false;
  }
  if (!name_unnamed_file(fd.get(), path)) {
    const int err = errno;
    // Without /proc the file cannot be named this way; the other way still works.
    if (err == ENOENT && ::access("/proc/self/fd", F_OK) != 0)
      return write_file_replacing(path, bytes, error, /*sync=*/false, write_to_file);
    set_error(error, err);
    return false;
  }
  if (::close(fd.release()) != 0) {
    const int err = errno;
    ::unlink(path.c_str());
    set_error(error, err);
    return false;
  }
  return true;
}

namespace {

std::atomic<int> open_pending_files{0};

} // namespace

PendingFile::PendingFile(const std::string& folder) {
  const std::string beside = (folder.empty() ? std::string(".") : folder) + "/~";
  fd_ = open_unnamed_beside(beside);
  if (fd_ < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
    // No unnamed files on this kernel or file system: a temporary name.
    std::string temp = beside + "picture.XXXXXX";
    fd_ = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd_ >= 0) {
      temp_path_ = std::move(temp);
      ::fchmod(fd_, 0644);
    }
  }
  if (fd_ < 0)
    failure_ = errno;
  else
    open_pending_files.fetch_add(1, std::memory_order_relaxed);
}

PendingFile::~PendingFile() {
  if (fd_ < 0)
    return;
  ::close(fd_);
  open_pending_files.fetch_sub(1, std::memory_order_relaxed);
  if (!temp_path_.empty() && !named_)
    ::unlink(temp_path_.c_str());
}

int PendingFile::open_count() {
  return open_pending_files.load(std::memory_order_relaxed);
}

bool PendingFile::append(const char* data, size_t size) {
  if (head_.size() < kHeadBytes)
    head_.append(data, std::min(size, kHeadBytes - head_.size()));
  size_ += size;
  if (failure_ != 0)
    return false;
  if (gathered_.size() + size < kWriteBytes) {
    if (gathered_.capacity() < kWriteBytes)
      gathered_.reserve(kWriteBytes);
    gathered_.append(data, size);
    return true;
  }
  // The gathered bytes topped up to kWriteBytes go in one call; what is left
  // goes straight to the file when it is that large itself, else is gathered.
  const size_t top_up = gathered_.empty() ? 0 : kWriteBytes - gathered_.size();
  gathered_.append(data, top_up);
  data += top_up;
  size -= top_up;
  if (!flush_gathered())
    return false;
  if (size >= kWriteBytes) {
    if (!write_all(fd_, std::string_view(data, size), write_to_file)) {
      failure_ = errno;
      return false;
    }
    return true;
  }
  gathered_.append(data, size);
  return true;
}

bool PendingFile::flush_gathered() {
  if (failure_ != 0)
    return false;
  if (!gathered_.empty() && !write_all(fd_, gathered_, write_to_file)) {
    failure_ = errno;
    return false;
  }
  gathered_.clear();
  return true;
}

bool PendingFile::flush() {
  const bool ok = flush_gathered();
  std::string().swap(gathered_);
  return ok;
}

bool PendingFile::name(const std::string& path, std::string* error) {
  if (failure_ == 0 && named_)
    failure_ = EEXIST;
  flush();
  if (failure_ != 0) {
    set_error(error, failure_);
    return false;
  }
  const bool done = temp_path_.empty() ? name_unnamed_file(fd_, path)
                                       : ::rename(temp_path_.c_str(), path.c_str()) == 0;
  if (!done) {
    set_error(error, errno);
    return false;
  }
  named_ = true;
  return true;
}

} // namespace kestrani
