/*
 * Checks that INI text survives parsing, editing and writing: first on IniFile in memory, then
 * through files in a temporary folder, and last against paths that exist but cannot be read. The
 * file tests compare whole GBK byte strings, so line ends, key order and comments count as much as
 * the values. Each test builds its own text or TempDir, so none relies on another having run
 * before it.
 */
#include "core/ini_file.h"

#include "core/codepage.h"
#include "core/file_io.h"
#include "support/temp_dir.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace kestrani {
namespace {

TEST(IniFile, NamesIgnoreCaseAndBlanksAroundValuesGo) {
  IniFile ini = IniFile::parse("[DL_PIC]\r\ndownload = 真 \r\n\r\n[save]\ntype=4\n");
  EXPECT_EQ(ini.value("dl_pic", "DOWNLOAD"), "真");
  EXPECT_EQ(ini.value("SAVE", "Type"), "4");
  // download stands only under [DL_PIC], so this shows that a lookup stays inside the section
  // asked for.
  EXPECT_FALSE(ini.get("SAVE", "download"));
  EXPECT_FALSE(ini.get("OTHER", "type"));
  // get reports the absence itself, while value turns it into an empty string.
  EXPECT_EQ(ini.value("OTHER", "type"), "");
}

TEST(IniFile, SetKeepsEveryOtherLine) {
  IniFile ini = IniFile::parse("; note\r\n[A]\r\nx=1\r\n\r\n[B]\r\ny=2\r\n");
  ini.set("a", "x", "9"); // replace in place
  ini.set("A", "z", "3"); // new key after the section's last key
  ini.set("C", "w", "4"); // new section at the end
  // The blank line before [B] stays where it was, because z goes in directly after x and not at
  // the section's very end. The header keeps its own case although set was called with "a".
  EXPECT_EQ(ini.to_text(), "; note\r\n[A]\r\nx=9\r\nz=3\r\n\r\n[B]\r\ny=2\r\n[C]\r\nw=4\r\n");
}

TEST(IniFile, WritesGbkAtomicallyAndCreatesTheFile) {
  test::TempDir dir;
  const std::string path = dir.file("options.ini");
  ASSERT_TRUE(write_profile_value(path, "DL_PIC", "download", "真"));
  ASSERT_TRUE(write_profile_value(path, "DL_PIC", "fall", "3"));
  Bytes bytes;
  ASSERT_TRUE(read_file(path, bytes));
  // The second write has to take in what the first one left, so both keys stand under one header
  // in the order they were written.
  EXPECT_EQ(bytes, utf8_to_gbk("[DL_PIC]\r\ndownload=真\r\nfall=3\r\n"));
  EXPECT_EQ(read_profile_value(path, "dl_pic", "download"), "真");
  EXPECT_EQ(read_profile_value(dir.file("missing.ini"), "DL_PIC", "download"), "");
  std::string error;
  // A missing file is created, but a missing parent folder is not: the write fails and fills in
  // error.
  EXPECT_FALSE(write_profile_value(dir.file("no/folder.ini"), "A", "b", "c", &error));
  EXPECT_FALSE(error.empty());
}

TEST(IniFile, WritingAValueKeepsOtherSectionsKeysAndComments) {
  test::TempDir dir;
  const std::string path = dir.file("options.ini");
  const std::string before = "; 下载设置\r\n[DL_PIC]\r\ndownload=真\r\nfall=1\r\n\r\n"
                             "[SAVE]\r\ntype=4\r\n";
  ASSERT_TRUE(write_file_atomically(path, utf8_to_gbk(before)));
  std::string error;
  // FALL finds the existing fall line, which is then rewritten with the key as the caller spelled
  // it. The section header keeps its spelling.
  ASSERT_TRUE(write_profile_value(path, "dl_pic", "FALL", "3", &error)) << error;
  ASSERT_TRUE(update_ini_file(
      path,
      [](IniFile& ini) {
        // type is replaced in its line and folder, being new, follows the section's last key.
        ini.set("SAVE", "type", "5");
        ini.set("SAVE", "folder", "图片");
      },
      &error))
      << error;
  Bytes bytes;
  ASSERT_TRUE(read_file(path, bytes));
  EXPECT_EQ(bytes, utf8_to_gbk("; 下载设置\r\n[DL_PIC]\r\ndownload=真\r\nFALL=3\r\n\r\n"
                               "[SAVE]\r\ntype=5\r\nfolder=图片\r\n"));
}

// Binds a unix socket at path: something that exists yet is no file to read.
int bind_socket(const std::string& path) {
  // The caller owns the descriptor returned and must close it; -1 means that the socket could not
  // be made or bound.
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // copy adds no terminator. The zeroed address and the one byte held back keep the path
  // null-terminated.
  path.copy(address.sun_path, sizeof address.sun_path - 1);
  if (fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Writing into something that is there but cannot be read must fail and leave
// it in place, never start from an empty file and replace it.
TEST(IniFile, WritingIntoWhatCannotBeReadFailsAndLeavesItAlone) {
  struct Case {
    const char* what;
    std::filesystem::file_type type;
  };
  const Case cases[] = {{"folder", std::filesystem::file_type::directory},
                        {"socket", std::filesystem::file_type::socket}};
  for (const Case& c : cases) {
    test::TempDir dir;
    const std::string path = dir.file("options.ini");
    int socket = -1;
    if (c.type == std::filesystem::file_type::directory) {
      ASSERT_TRUE(std::filesystem::create_directory(path));
      // A file inside lets the end of the test tell the untouched folder from an empty one put in
      // its place.
      ASSERT_TRUE(write_file_atomically(path + "/inside", "kept"));
    } else {
      socket = bind_socket(path);
      ASSERT_GE(socket, 0);
    }
    std::string error;
    // Must still be false afterwards: the read has to fail before the callback gets a chance to
    // edit anything.
    bool changed = false;
    EXPECT_FALSE(update_ini_file(
        path, [&](IniFile&) { changed = true; }, &error))
        << c.what;
    EXPECT_FALSE(write_profile_value(path, "A", "b", "c")) << c.what;
    EXPECT_FALSE(changed) << c.what;
    EXPECT_NE(error.find("cannot read " + path), std::string::npos) << error;
    // symlink_status looks at the entry itself without following a link, so a replacement of
    // another type would show.
    EXPECT_EQ(std::filesystem::symlink_status(path).type(), c.type) << c.what;
    // Nothing else appeared beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1) << c.what;
    if (socket >= 0) {
      ::close(socket);
    } else {
      Bytes inside;
      ASSERT_TRUE(read_file(path + "/inside", inside));
      EXPECT_EQ(inside, "kept");
    }
  }
}

} // namespace
} // namespace kestrani
