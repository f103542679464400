#include "core/file_io.h"

#include "support/temp_dir.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace kestrani {
namespace {

// Passes the first budget bytes to the file, then fails as a full disk does.
WriteSome fail_after_bytes(size_t budget) {
  auto left = std::make_shared<size_t>(budget);
  return [left](int fd, const char* data, size_t size) -> ssize_t {
    if (*left == 0) {
      errno = ENOSPC;
      return -1;
    }
    const ssize_t n = ::write(fd, data, std::min(size, *left));
    if (n > 0)
      *left -= static_cast<size_t>(n);
    return n;
  };
}

size_t files_in(const std::string& folder) {
  return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(folder), {}));
}

TEST(FileIo, WritesAtomicallyAndReadsBack) {
  test::TempDir dir;
  const std::string path = dir.file("out.csv");
  ASSERT_TRUE(write_file_atomically(path, "first"));
  ASSERT_TRUE(write_file_atomically(path, std::string("se\0cond", 7)));
  Bytes back;
  ASSERT_TRUE(read_file(path, back));
  EXPECT_EQ(back, std::string("se\0cond", 7));
  // No temporary file is left beside the target.
  EXPECT_EQ(files_in(dir.path()), 1u);
}

TEST(FileIo, ShortAndInterruptedWritesStillWriteEveryByte) {
  test::TempDir dir;
  const std::string path = dir.file("out.csv");
  int calls = 0;
  // Every other call is interrupted; the others take three bytes at most.
  const WriteSome piecemeal = [&calls](int fd, const char* data, size_t size) -> ssize_t {
    if (++calls % 2 == 1) {
      errno = EINTR;
      return -1;
    }
    return ::write(fd, data, std::min<size_t>(size, 3));
  };
  const Bytes bytes = "0123456789abcdefghij";
  ASSERT_TRUE(write_file_atomically(path, bytes, nullptr, piecemeal));
  Bytes back;
  ASSERT_TRUE(read_file(path, back));
  EXPECT_EQ(back, bytes);
  EXPECT_GE(calls, 14);
}

// The disk fails at several points of the new bytes: before the first, part
// way and before the last. The old file must keep its bytes, and the
// temporary file beside it must be gone.
TEST(FileIo, WriteFailingPartWayKeepsTheOldFileAndSaysWhy) {
  const Bytes old_bytes = "old contents, known to the byte";
  const Bytes new_bytes(64, 'n');
  for (size_t fail_after : {size_t{0}, size_t{1}, size_t{10}, new_bytes.size() - 1}) {
    test::TempDir dir;
    const std::string path = dir.file("out.csv");
    ASSERT_TRUE(write_file_atomically(path, old_bytes));
    std::string error;
    EXPECT_FALSE(write_file_atomically(path, new_bytes, &error, fail_after_bytes(fail_after)))
        << fail_after;
    // The reason alone: the caller names the file, and the temporary name
    // beside it never shows.
    EXPECT_EQ(error, std::strerror(ENOSPC));
    Bytes back;
    ASSERT_TRUE(read_file(path, back));
    EXPECT_EQ(back, old_bytes) << fail_after;
    EXPECT_EQ(files_in(dir.path()), 1u) << fail_after;
  }
}

TEST(FileIo, WriteIntoAMissingFolderFailsAndSaysWhy) {
  test::TempDir dir;
  std::string error;
  EXPECT_FALSE(write_file_atomically(dir.file("missing/out.csv"), "x", &error));
  EXPECT_EQ(error, std::strerror(ENOENT));
  EXPECT_EQ(files_in(dir.path()), 0u);
}

// The two ways an unnamed file is named: through its descriptor (newer
// kernels) and through /proc/self/fd (every kernel).
class UnsyncedWrite : public testing::TestWithParam<bool> {
protected:
  void SetUp() override { allow_descriptor_links(GetParam()); }
  void TearDown() override { allow_descriptor_links(true); }
};

// Pictures are written without a sync: a new name, a name already taken (the
// old file replaced whole) and a large file, each complete under its name with
// the mode of an ordinary document and nothing else left in the folder.
TEST_P(UnsyncedWrite, LeavesOnlyTheCompleteFile) {
  test::TempDir dir;
  const std::string path = dir.file("picture.jpg");
  const mode_t umask_now = ::umask(022);
  ::umask(umask_now);
  for (const Bytes& bytes : {Bytes("first"), Bytes(std::string("se\0cond", 7)),
                             Bytes(3 * 1024 * 1024 + 7, 'p'), Bytes()}) {
    std::string error;
    ASSERT_TRUE(write_file_unsynced(path, bytes, &error)) << error;
    Bytes back;
    ASSERT_TRUE(read_file(path, back));
    EXPECT_EQ(back, bytes);
    EXPECT_EQ(files_in(dir.path()), 1u);
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644u & ~umask_now);
  }
}

TEST_P(UnsyncedWrite, IntoAMissingFolderFailsAndSaysWhy) {
  test::TempDir dir;
  std::string error;
  EXPECT_FALSE(write_file_unsynced(dir.file("missing/picture.jpg"), "x", &error));
  EXPECT_EQ(error, std::strerror(ENOENT));
  EXPECT_EQ(files_in(dir.path()), 0u);
}

// A file written piece by piece: invisible until named, then complete under its
// name (replacing a file there), its first bytes kept aside; one never named
// leaves nothing behind.
TEST_P(UnsyncedWrite, PendingFileAppearsOnlyWhenNamedAndWhole) {
  test::TempDir dir;
  const std::string path = dir.file("picture.png");
  ASSERT_TRUE(write_file_unsynced(path, "older picture"));
  Bytes whole;
  {
    PendingFile file(dir.path());
    EXPECT_TRUE(file.ok());
    EXPECT_EQ(PendingFile::open_count(), 1);
    for (int piece = 0; piece < 40; ++piece) {
      const Bytes bytes(100'000, static_cast<char>('a' + piece % 26));
      ASSERT_TRUE(file.append(bytes.data(), bytes.size()));
      whole += bytes;
      EXPECT_EQ(files_in(dir.path()), 1u); // the older picture alone
    }
    EXPECT_EQ(file.size(), whole.size());
    EXPECT_EQ(file.head(), whole.substr(0, PendingFile::kHeadBytes));
    std::string error;
    ASSERT_TRUE(file.name(path, &error)) << error;
    // Named once only.
    EXPECT_FALSE(file.name(dir.file("again.png"), &error));
  }
  EXPECT_EQ(PendingFile::open_count(), 0);
  Bytes back;
  ASSERT_TRUE(read_file(path, back));
  EXPECT_EQ(back, whole);
  EXPECT_EQ(files_in(dir.path()), 1u);

  {
    PendingFile dropped(dir.path());
    ASSERT_TRUE(dropped.append("cut", 3));
  }
  EXPECT_EQ(files_in(dir.path()), 1u);
}

// Pieces of every size, gathered and written in larger blocks, come out
// whole and in order: small ones, ones that cross a block's end, ones larger
// than a block, with flushes between them.
TEST_P(UnsyncedWrite, PendingFileKeepsEveryPieceInOrder) {
  test::TempDir dir;
  const size_t block = PendingFile::kWriteBytes;
  const std::vector<std::vector<size_t>> patterns = {
      {1, 2, 3},
      std::vector<size_t>(20, 16 * 1024),
      {block - 1, 1, block, block + 1, 7},
      {3 * block + 5, 16 * 1024, 0, block / 2, block / 2},
  };
  int n = 0;
  for (const std::vector<size_t>& pieces : patterns) {
    const std::string path = dir.file("picture" + std::to_string(++n) + ".jpg");
    Bytes whole;
    PendingFile file(dir.path());
    for (size_t i = 0; i < pieces.size(); ++i) {
      Bytes bytes(pieces[i], '\0');
      for (size_t b = 0; b < bytes.size(); ++b)
        bytes[b] = static_cast<char>((whole.size() + b) * 31 % 251);
      ASSERT_TRUE(file.append(bytes.data(), bytes.size()));
      whole += bytes;
      if (i == 1) {
        ASSERT_TRUE(file.flush());
      }
    }
    EXPECT_EQ(file.size(), whole.size());
    std::string error;
    ASSERT_TRUE(file.name(path, &error)) << error;
    Bytes back;
    ASSERT_TRUE(read_file(path, back));
    EXPECT_EQ(back, whole) << "pattern " << n;
  }
}

// A write of gathered bytes that fails (here the file grows past the
// process's file size limit) is told when the file is named, with its reason,
// and nothing is left under the name.
TEST(FileIo, PendingFileWriteFailureIsToldWhenNamed) {
  test::TempDir dir;
  rlimit before{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
  const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = before;
  small.rlim_cur = 100'000;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  bool named = true;
  std::string error;
  {
    PendingFile file(dir.path());
    const Bytes piece(16 * 1024, 'x');
    for (int i = 0; i < 12; ++i)
      file.append(piece.data(), piece.size());
    named = file.name(dir.file("picture.jpg"), &error);
  }
  ::setrlimit(RLIMIT_FSIZE, &before);
  std::signal(SIGXFSZ, old_handler);
  EXPECT_FALSE(named);
  EXPECT_EQ(error, std::strerror(EFBIG));
  EXPECT_EQ(files_in(dir.path()), 0u);
}

// A file that cannot be made takes its bytes, keeps the reason and gives it
// when it comes to be named; nothing appears anywhere.
TEST_P(UnsyncedWrite, PendingFileInAMissingFolderSaysWhyWhenNamed) {
  test::TempDir dir;
  PendingFile file(dir.file("missing"));
  EXPECT_FALSE(file.ok());
  EXPECT_FALSE(file.append("\x89PNG", 4));
  EXPECT_EQ(file.size(), 4u);
  EXPECT_EQ(file.head(), "\x89PNG");
  std::string error;
  EXPECT_FALSE(file.name(dir.file("picture.png"), &error));
  EXPECT_EQ(error, std::strerror(ENOENT));
  EXPECT_EQ(files_in(dir.path()), 0u);
}

INSTANTIATE_TEST_SUITE_P(FileIo, UnsyncedWrite, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                           return info.param ? "ByDescriptor" : "ThroughProc";
                         });

TEST(FileIo, ReadOfMissingFileFails) {
  Bytes out = "kept";
  EXPECT_FALSE(read_file("/nonexistent/kestrani/file", out));
  EXPECT_EQ(out, "kept");
}

} // namespace
} // namespace kestrani
