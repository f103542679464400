#pragma once

#include <cstddef>
#include <string_view>

namespace kestrani {

// The one judge of well-formed UTF-8 in the program: no overlong forms,
// surrogates, code points past U+10FFFF or cut-short sequences.

// Length of the valid UTF-8 sequence starting at text[pos], or 0 when the
// bytes there are not a valid sequence (or pos is past the end).
size_t utf8_sequence_length(std::string_view text, size_t pos);

// Whether the whole text is well-formed UTF-8. Runs over ASCII eight bytes at
// a time: documents are checked whole on every load.
bool is_valid_utf8(std::string_view text);

} // namespace kestrani
