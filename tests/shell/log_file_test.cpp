#include "shell/log_file.h"

#include "core/file_io.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

namespace kestrani {
namespace {

std::string contents(const std::string& path) {
  Bytes bytes;
  return read_file(path, bytes) ? bytes : std::string("<missing>");
}

// Each start begins a new file and moves the earlier ones on; the oldest
// beyond the kept count goes.
TEST(LogFile, EachStartBeginsAFreshFileAndKeepsTheLastFew) {
  test::TempDir home;
  const std::string folder = log_folder_path(home.path());
  for (int start = 1; start <= 4; ++start) {
    LogFile log(folder, {.max_bytes = 1000, .kept_files = 3});
    ASSERT_TRUE(log.open());
    log.append("start " + std::to_string(start) + "\r\n");
  }
  LogFile names(folder, {.max_bytes = 1000, .kept_files = 3});
  EXPECT_EQ(contents(names.path(0)), "start 4\r\n");
  EXPECT_EQ(contents(names.path(1)), "start 3\r\n");
  EXPECT_EQ(contents(names.path(2)), "start 2\r\n");
  EXPECT_FALSE(std::filesystem::exists(names.path(3)));
}

// A long log moves on to new files (disk use stays bounded); the copy holds
// this program's lines still on disk, in order, and nothing of the previous
// program's log.
TEST(LogFile, GrowingLogRotatesAndTheCopyHoldsThisProgramsLinesInOrder) {
  test::TempDir home;
  const std::string folder = log_folder_path(home.path());
  {
    LogFile earlier(folder, {.max_bytes = 100, .kept_files = 4});
    ASSERT_TRUE(earlier.open());
    earlier.append("earlier program\r\n");
  }
  LogFile log(folder, {.max_bytes = 100, .kept_files = 4});
  ASSERT_TRUE(log.open());
  std::string expected;
  for (int i = 0; i < 5; ++i) {
    const std::string line =
        "line " + std::to_string(i) + std::string(30, '.') + "\r\n"; // 38 bytes
    log.append(line);
    expected += line;
  }
  // 38 + 38 fit in 100; the third line begins a new file: 3 files of this
  // program, the earlier one moved to .3.
  EXPECT_EQ(contents(log.path(3)), "earlier program\r\n");
  for (int generation = 0; generation < 3; ++generation)
    EXPECT_LE(std::filesystem::file_size(log.path(generation)), 100u);
  const std::string copy = home.file("saved.txt");
  ASSERT_TRUE(log.copy_to(copy));
  EXPECT_EQ(contents(copy), expected);

  // Past the kept count the oldest lines of this program go too.
  for (int i = 5; i < 12; ++i)
    log.append("line " + std::to_string(i) + std::string(30, '.') + "\r\n");
  ASSERT_TRUE(log.copy_to(copy));
  const std::string kept = contents(copy);
  EXPECT_TRUE(kept.starts_with("line 4")) << kept;
  EXPECT_TRUE(kept.ends_with("line 11" + std::string(30, '.') + "\r\n")) << kept;
  EXPECT_FALSE(std::filesystem::exists(log.path(4)));
}

TEST(LogFile, FailuresSayWhyAndLeaveNothingHalfDone) {
  test::TempDir home;
  // A file where the folder should be.
  ASSERT_TRUE(write_file_atomically(home.file("logs"), "x"));
  LogFile blocked(log_folder_path(home.path()));
  std::string error;
  EXPECT_FALSE(blocked.open(&error));
  EXPECT_FALSE(error.empty());
  blocked.append("goes nowhere\r\n"); // no crash, nothing written
  EXPECT_FALSE(blocked.is_open());

  LogFile log(home.file("other"));
  ASSERT_TRUE(log.open());
  log.append("kept\r\n");
  EXPECT_FALSE(log.copy_to(home.file("missing/saved.txt"), &error));
  EXPECT_EQ(error, std::strerror(ENOENT));
  EXPECT_EQ(contents(log.path()), "kept\r\n");
}

// Lines from many threads arrive whole.
TEST(LogFile, LinesFromManyThreadsStayWhole) {
  test::TempDir home;
  LogFile log(log_folder_path(home.path()), {.max_bytes = 1 << 20, .kept_files = 2});
  ASSERT_TRUE(log.open());
  std::vector<std::thread> workers;
  for (int w = 0; w < 5; ++w)
    workers.emplace_back([&log, w] {
      for (int i = 0; i < 200; ++i)
        log.append("worker " + std::to_string(w) + " line " + std::to_string(i) + "\r\n");
    });
  for (std::thread& worker : workers)
    worker.join();
  const std::string text = contents(log.path());
  size_t lines = 0;
  for (size_t begin = 0, end; (end = text.find("\r\n", begin)) != std::string::npos;
       begin = end + 2) {
    const std::string line = text.substr(begin, end - begin);
    EXPECT_TRUE(line.starts_with("worker ") && line.find("worker", 1) == std::string::npos) << line;
    ++lines;
  }
  EXPECT_EQ(lines, 1000u);
}

} // namespace
} // namespace kestrani
