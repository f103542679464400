#pragma once

#include <string>
#include <string_view>

namespace kestrani {

// Names a picture's type from its first ten bytes ("jpg", "png", "gif", …). Data
// of no known type gives the first ten characters of its loose hex followed by
// ".JPG"; empty data gives ".JPG".
std::string detect_picture_type(std::string_view bytes);

// The first ten bytes as text: a zero byte becomes "00", any other byte its
// upper-case hex value without a leading zero (0x0A becomes "A").
std::string loose_hex(std::string_view bytes);

} // namespace kestrani
