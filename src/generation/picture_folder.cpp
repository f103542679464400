#include "generation/picture_folder.h"

#include "core/bytes.h"
#include "core/file_io.h"

#include <filesystem>
#include <system_error>

namespace kestrani {

std::string picture_folder_refusal(const std::string& folder, const std::string& error) {
  std::string text = std::string(kPictureFolderRefused) + folder;
  if (!error.empty())
    text += "（" + error + "）";
  return text;
}

std::string package_path_refusal(const std::string& path, const std::string& error) {
  std::string text = std::string(kPackagePathRefused) + path;
  if (!error.empty())
    text += "（" + error + "）";
  return text;
}

bool prepare_package_path(const std::string& path, std::string* error) {
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) {
    if (error)
      *error = "is a folder";
    return false;
  }
  const std::string folder = std::filesystem::path(path).parent_path().string();
  return prepare_picture_folder(folder, error);
}

bool prepare_picture_folder(const std::string& folder, std::string* error) {
  if (folder.empty())
    return true; // pictures go to the current folder
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec || !std::filesystem::is_directory(folder, ec)) {
    if (error)
      *error = ec ? ec.message() : "同名的文件已经存在，不是文件夹";
    return false;
  }
  // Permission bits do not tell the whole story (a read-only mount, or a user
  // the bits do not bind): a file written and removed does. Not synced: it is
  // gone at once, and a sync would hold a run's start (on the window's thread)
  // for as long as the disk takes to flush, tens of milliseconds.
  const std::string probe = folder + "/.kestrani-write-check";
  if (!write_file_unsynced(probe, Bytes{}, error))
    return false;
  std::filesystem::remove(probe, ec);
  return true;
}

} // namespace kestrani
