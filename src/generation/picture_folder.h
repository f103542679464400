#pragma once

#include <string>
#include <string_view>

namespace kestrani {

// The message shown when the picture folder cannot be made or written to; the
// folder follows it.
inline constexpr std::string_view kPictureFolderRefused = "图片文件夹无法创建或写入：";

// The message shown when the package file's place cannot be written; the path
// follows it.
inline constexpr std::string_view kPackagePathRefused = "数据包文件无法写入：";

// Creates the picture folder when missing and checks that a file can be written
// in it; false with error set (when given) otherwise. An empty folder stands for
// the current one and passes.
bool prepare_picture_folder(const std::string& folder, std::string* error = nullptr);
// The refusal's text: kPictureFolderRefused, the folder and why.
std::string picture_folder_refusal(const std::string& folder, const std::string& error);

// Checks, before a run, that the package file can be written at path: its
// folder is created when missing and must take a new file (the package is
// written beside it and renamed into place), and path must not name a folder.
// False with error set (when given) otherwise.
bool prepare_package_path(const std::string& path, std::string* error = nullptr);
// The refusal's text: kPackagePathRefused, the path and why.
std::string package_path_refusal(const std::string& path, const std::string& error);

} // namespace kestrani
