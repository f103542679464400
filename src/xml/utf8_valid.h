#pragma once

#include <string_view>

namespace kestrani {

// Whether text is well-formed UTF-8 (no overlong forms, surrogates or code
// points past U+10FFFF). Runs over ASCII eight bytes at a time: documents are
// checked whole on every load.
bool is_valid_utf8(std::string_view text);

} // namespace kestrani
