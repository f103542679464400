#include "generation/picture_type.h"

#include <gtest/gtest.h>

namespace kestrani {
namespace {

std::string bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values)
    out.push_back(static_cast<char>(v));
  return out;
}

TEST(LooseHex, ZeroIsTwoDigitsOthersDropTheirLeadingZero) {
  EXPECT_EQ(loose_hex(bytes({0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 0x4A, 0x46, 0x49, 0x46})),
            "FFD8FFE000104A464946");
  EXPECT_EQ(loose_hex(bytes({0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00})),
            "89504E47DA1AA0000");
  EXPECT_EQ(loose_hex(std::string(20, 'A')), "41414141414141414141"); // first ten bytes only
}

TEST(DetectPictureType, TableIncludingLooseHexTraps) {
  struct Case {
    std::string data;
    const char* expected;
  };
  const Case cases[] = {
      {bytes({0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 0x4A, 0x46, 0x49, 0x46}), "jpg"},
      {bytes({0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00}), "png"},
      {"GIF89a" + std::string(10, 'x'), "gif"},
      {"GIF87a", "gif"},
      {"BM" + std::string(30, '\0'), "bmp"},
      {bytes({0x49, 0x49, 0x2A, 0x00, 0x08}), "tiff"},
      {bytes({0x4D, 0x4D, 0x00, 0x2A}), "tiff"},
      // Icon header: only the 14-character loose form matches.
      {bytes({0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x20, 0x20, 0x00, 0x00}), "ico"},
      // Cursor header: its loose hex matches no row.
      {bytes({0x00, 0x00, 0x02, 0x00, 0x01, 0x00, 0x20, 0x20, 0x00, 0x00}), "0000200100.JPG"},
      {bytes({0x00, 0x00, 0x10, 0x00, 0x00, 0x01}), "tga"},
      {bytes({0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}), "0000200000.JPG"},
      // PCX starts with 0x0A, whose loose form is "A", never "0A".
      {bytes({0x0A, 0x05, 0x01, 0x08, 0, 0, 0, 0, 0, 0}), "A518000000.JPG"},
      {"<!DOCTYPE html><html>404</html>", "3C21444F43.JPG"},
      {"RIFF\x10\0\0\0WEBP", "ani"},
      {"FORM\0\0\0\0ILBM", "iff"},
      {"", ".JPG"},
      {bytes({0xFF}), "FF.JPG"}, // shorter than a row's width: compared whole
  };
  for (const Case& c : cases)
    EXPECT_EQ(detect_picture_type(c.data), c.expected) << loose_hex(c.data);
}

} // namespace
} // namespace kestrani
