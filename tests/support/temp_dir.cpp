/*
 * Makes a uniquely named folder that is deleted along with its owner, and locates fixture files.
 */
#include "support/temp_dir.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace kestrani::test {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "kestrani-test-XXXXXX").string();
  // Fills in the X's in place, so pattern then holds the real path.
  if (::mkdtemp(pattern.data()) == nullptr)
    throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::string fixture_path(const std::string& name) {
  const char* root = std::getenv("KESTRANI_FIXTURES");
  return std::string(root ? root : "tests/fixtures") + "/" + name;
}

} // namespace kestrani::test
