#include "xml/utf8_valid.h"

#include "core/codepage.h"

#include <cstdint>
#include <cstring>

namespace kestrani {

bool is_valid_utf8(std::string_view text) {
  const size_t size = text.size();
  size_t pos = 0;
  while (pos < size) {
    if (pos + 8 <= size) {
      uint64_t block;
      std::memcpy(&block, text.data() + pos, 8);
      if ((block & 0x8080808080808080ULL) == 0) {
        pos += 8;
        continue;
      }
    }
    if (static_cast<unsigned char>(text[pos]) < 0x80) {
      ++pos;
      continue;
    }
    size_t length = utf8_sequence_length(text, pos);
    if (length == 0)
      return false;
    pos += length;
  }
  return true;
}

} // namespace kestrani
