#pragma once

#include "core/bytes.h"

#include <string>
#include <string_view>

namespace kestrani {

// Conversions between the UTF-8 used inside the program and the code pages of
// the outside world (GBK, code page 936; UTF-16LE). All of them are lossy in the
// same way and never fail: a character GBK lacks becomes "?", an invalid input
// byte becomes U+FFFD (or "?" where the output is GBK).

Bytes utf8_to_gbk(std::string_view utf8);
std::string gbk_to_utf8(std::string_view gbk);
Bytes utf8_to_utf16le(std::string_view utf8);
std::string utf16le_to_utf8(std::string_view utf16le);

// Copies UTF-8 text, replacing every invalid byte sequence by U+FFFD.
std::string sanitize_utf8(std::string_view text);

// Length of the valid UTF-8 sequence starting at text[pos], or 0 when the
// bytes there are not a valid sequence.
size_t utf8_sequence_length(std::string_view text, size_t pos);

} // namespace kestrani
