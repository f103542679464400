#pragma once

#include "core/bytes.h"

#include <string>

namespace kestrani {

// Reads a whole file; false when it cannot be opened or read.
bool read_file(const std::string& path, Bytes& out);

// Writes a whole file atomically: the bytes go to a temporary file beside it,
// which is flushed and renamed over the target. On failure the target is left
// as it was and error (when given) says why.
bool write_file_atomically(const std::string& path, const Bytes& bytes,
                           std::string* error = nullptr);

// Like write_file_atomically, but without waiting for the bytes to reach the
// disk: the file still never appears half-written under its name, yet a crash
// may leave an older copy or none. For files that can be fetched again.
bool write_file_unsynced(const std::string& path, const Bytes& bytes, std::string* error = nullptr);

} // namespace kestrani
