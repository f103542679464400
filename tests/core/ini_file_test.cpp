#include "core/ini_file.h"

#include "core/codepage.h"
#include "core/file_io.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace kestrani {
namespace {

TEST(IniFile, NamesIgnoreCaseAndBlanksAroundValuesGo) {
  IniFile ini = IniFile::parse("[DL_PIC]\r\ndownload = 真 \r\n\r\n[save]\ntype=4\n");
  EXPECT_EQ(ini.value("dl_pic", "DOWNLOAD"), "真");
  EXPECT_EQ(ini.value("SAVE", "Type"), "4");
  EXPECT_FALSE(ini.get("SAVE", "download"));
  EXPECT_FALSE(ini.get("OTHER", "type"));
  EXPECT_EQ(ini.value("OTHER", "type"), "");
}

TEST(IniFile, SetKeepsEveryOtherLine) {
  IniFile ini = IniFile::parse("; note\r\n[A]\r\nx=1\r\n\r\n[B]\r\ny=2\r\n");
  ini.set("a", "x", "9"); // replace in place
  ini.set("A", "z", "3"); // new key after the section's last key
  ini.set("C", "w", "4"); // new section at the end
  EXPECT_EQ(ini.to_text(), "; note\r\n[A]\r\nx=9\r\nz=3\r\n\r\n[B]\r\ny=2\r\n[C]\r\nw=4\r\n");
}

TEST(IniFile, WritesGbkAtomicallyAndCreatesTheFile) {
  test::TempDir dir;
  const std::string path = dir.file("options.ini");
  ASSERT_TRUE(write_profile_value(path, "DL_PIC", "download", "真"));
  ASSERT_TRUE(write_profile_value(path, "DL_PIC", "fall", "3"));
  Bytes bytes;
  ASSERT_TRUE(read_file(path, bytes));
  EXPECT_EQ(bytes, utf8_to_gbk("[DL_PIC]\r\ndownload=真\r\nfall=3\r\n"));
  EXPECT_EQ(read_profile_value(path, "dl_pic", "download"), "真");
  EXPECT_EQ(read_profile_value(dir.file("missing.ini"), "DL_PIC", "download"), "");
  std::string error;
  EXPECT_FALSE(write_profile_value(dir.file("no/folder.ini"), "A", "b", "c", &error));
  EXPECT_FALSE(error.empty());
}

} // namespace
} // namespace kestrani
