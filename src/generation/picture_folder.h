#pragma once

#include <string>
#include <string_view>

namespace kestrani {

// The message shown when the picture folder cannot be made or written to; the
// folder follows it.
inline constexpr std::string_view kPictureFolderRefused = "图片文件夹无法创建或写入：";

// Creates the picture folder when missing and checks that a file can be written
// in it; false with error set (when given) otherwise. An empty folder stands for
// the current one and passes.
bool prepare_picture_folder(const std::string& folder, std::string* error = nullptr);
// The refusal's text: kPictureFolderRefused, the folder and why.
std::string picture_folder_refusal(const std::string& folder, const std::string& error);

} // namespace kestrani
