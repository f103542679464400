#include "core/file_io.h"

#include "support/temp_dir.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace kestrani {
namespace {

TEST(FileIo, WritesAtomicallyAndReadsBack) {
  test::TempDir dir;
  const std::string path = dir.file("out.csv");
  ASSERT_TRUE(write_file_atomically(path, "first"));
  ASSERT_TRUE(write_file_atomically(path, std::string("se\0cond", 7)));
  Bytes back;
  ASSERT_TRUE(read_file(path, back));
  EXPECT_EQ(back, std::string("se\0cond", 7));
  // No temporary file is left beside the target.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(FileIo, FailedWriteKeepsTheOldFileAndSaysWhy) {
  test::TempDir dir;
  std::string error;
  EXPECT_FALSE(write_file_atomically(dir.file("missing/out.csv"), "x", &error));
  EXPECT_NE(error.find("missing/out.csv"), std::string::npos);

  // A target that is a folder cannot be replaced by a file.
  std::filesystem::create_directory(dir.file("taken"));
  EXPECT_FALSE(write_file_atomically(dir.file("taken"), "x", &error));
  EXPECT_TRUE(std::filesystem::is_directory(dir.file("taken")));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(FileIo, ReadOfMissingFileFails) {
  Bytes out = "kept";
  EXPECT_FALSE(read_file("/nonexistent/kestrani/file", out));
  EXPECT_EQ(out, "kept");
}

} // namespace
} // namespace kestrani
