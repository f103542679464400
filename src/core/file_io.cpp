#include "core/file_io.h"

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

void set_error(std::string* error, const std::string& what, int err) {
  if (error)
    *error = what + ": " + std::strerror(err);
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

bool write_file_replacing(const std::string& path, const Bytes& bytes, std::string* error,
                          bool sync, const WriteSome& write_some) {
  std::string temp = path + ".XXXXXX";
  FileDescriptor fd(::mkostemp(temp.data(), O_CLOEXEC));
  if (fd.get() < 0) {
    set_error(error, "cannot create " + temp, errno);
    return false;
  }
  size_t written = 0;
  while (written < bytes.size()) {
    ssize_t n = write_some(fd.get(), bytes.data() + written, bytes.size() - written);
    if (n < 0) {
      if (errno == EINTR)
        continue;
      int err = errno;
      ::unlink(temp.c_str());
      set_error(error, "cannot write " + temp, err);
      return false;
    }
    written += static_cast<size_t>(n);
  }
  // mkostemp creates the file 0600; a package or list file is an ordinary document.
  ::fchmod(fd.get(), 0644);
  if ((sync && ::fsync(fd.get()) != 0) || ::close(fd.release()) != 0) {
    int err = errno;
    ::unlink(temp.c_str());
    set_error(error, "cannot write " + temp, err);
    return false;
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    int err = errno;
    ::unlink(temp.c_str());
    set_error(error, "cannot replace " + path, err);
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

bool write_file_unsynced(const std::string& path, const Bytes& bytes, std::string* error) {
  return write_file_replacing(path, bytes, error, /*sync=*/false, write_to_file);
}

} // namespace kestrani
