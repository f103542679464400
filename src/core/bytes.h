#pragma once

#include <string>

namespace kestrani {

// Raw bytes as they travel over HTTP or sit in a file: HTTP bodies, GBK text,
// picture data. Texts inside the program are UTF-8 std::string; Bytes marks the
// places where a value is not (yet) UTF-8.
using Bytes = std::string;

} // namespace kestrani
