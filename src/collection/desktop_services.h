#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kestrani {

// What the collection asks of the desktop: the clipboard and opening an
// address or a file with its default program. The window implements it with
// the clipboard and the desktop's URL handler.
class DesktopServices {
public:
  virtual ~DesktopServices() = default;
  virtual void copy_text(std::string_view text) = 0;
  // An address for the default web browser; the result is not examined.
  virtual void open_address(std::string_view address) = 0;
  // A local file for its default program.
  virtual void open_file(std::string_view path) = 0;
};

// The file dialog of the list files (通用对话框2). Each call returns the
// chosen path, or nothing when the user cancels.
class ListFileDialog {
public:
  virtual ~ListFileDialog() = default;
  // A save dialog; the chosen file need not exist.
  virtual std::optional<std::string> choose_file_to_save(std::string_view filter,
                                                         std::string_view default_extension) = 0;
  // An open dialog that accepts only an existing file.
  virtual std::optional<std::string> choose_file_to_open(std::string_view filter,
                                                         std::string_view default_extension) = 0;
};

} // namespace kestrani
