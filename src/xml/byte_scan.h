#pragma once

#include <cstddef>
#include <string_view>

namespace kestrani {

// Byte searches for the XML loader, sixteen bytes at a time where the CPU
// allows. A document is mostly short pieces between "<" bytes, where a call
// into memchr costs more than the search itself.

// Position of the first byte at or after from, or npos.
size_t find_byte(std::string_view text, char byte, size_t from);

// Position of the last byte in text, or npos.
size_t find_last_byte(std::string_view text, char byte);

// How often byte occurs in text.
size_t count_byte(std::string_view text, char byte);

} // namespace kestrani
