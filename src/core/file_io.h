#pragma once

#include "core/bytes.h"

#include <functional>
#include <string>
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

} // namespace kestrani
