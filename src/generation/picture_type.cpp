#include "generation/picture_type.h"

#include <array>

namespace kestrani {
namespace {

struct TypeRule {
  size_t length;
  std::array<std::string_view, 2> values;
  std::string_view type;
};

// Compared in this order; the first match wins. Because of the loose hex, some
// values can never match (a byte 0x0A is "A", not "0A"): kept as the table has them.
constexpr std::array<TypeRule, 12> kRules{{
    {4, {"FFD8", ""}, "jpg"},
    {10, {"0000020000", "0000100000"}, "tga"},
    {12, {"474946383961", "474946383761"}, "gif"},
    {8, {"89504E47", ""}, "png"},
    {4, {"424D", ""}, "bmp"},
    {2, {"0A", ""}, "pcx"},
    {4, {"4D4D", "4949"}, "tiff"},
    {16, {"0000010001002020", ""}, "ico"},
    {14, {"00001001002020", ""}, "ico"},
    {16, {"0000020001002020", ""}, "cur"},
    {8, {"464F524D", ""}, "iff"},
    {8, {"52494646", ""}, "ani"},
}};

} // namespace

std::string loose_hex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (size_t i = 0; i < bytes.size() && i < 10; ++i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (b == 0) {
      out += "00";
    } else {
      if (b >= 0x10)
        out.push_back(kDigits[b >> 4]);
      out.push_back(kDigits[b & 0x0F]);
    }
  }
  return out;
}

std::string detect_picture_type(std::string_view bytes) {
  const std::string hex = loose_hex(bytes);
  const std::string_view h(hex);
  for (const TypeRule& rule : kRules) {
    const std::string_view head = h.substr(0, rule.length);
    for (std::string_view value : rule.values) {
      if (!value.empty() && head == value)
        return std::string(rule.type);
    }
  }
  return std::string(h.substr(0, 10)) + ".JPG";
}

} // namespace kestrani
