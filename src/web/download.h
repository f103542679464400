#pragma once

#include "core/bytes.h"

#include <atomic>
#include <string_view>

namespace kestrani {

// Downloads one file (a picture) with a plain HTTP/1.0 GET carrying
// "Accept: */*", and returns its bytes. The address is sent as given: a caller
// with non-ASCII characters in it encodes them first. Any failure, an HTTP
// status of 400 or more, a stalled transfer and an abort give empty bytes.
// cancel is the abort hook: when it becomes true, a transfer in flight ends
// within about 100 ms; when it is true already, nothing is sent.
Bytes download_bytes(std::string_view url, const std::atomic<bool>* cancel = nullptr);

} // namespace kestrani
