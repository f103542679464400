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

} // namespace kestrani
