#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kestrani {

// What the collection asks of the desktop: the clipboard and opening an
// address or a file with its default program. The window implements it with
// the clipboard and the desktop's URL handler; tests record the calls.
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

// Keeps every desktop request, in order, as (kind, text) with kind "copy",
// "open address" or "open file".
class RecordingDesktopServices final : public DesktopServices {
public:
  void copy_text(std::string_view text) override { calls.emplace_back("copy", text); }
  void open_address(std::string_view address) override {
    calls.emplace_back("open address", address);
  }
  void open_file(std::string_view path) override { calls.emplace_back("open file", path); }
  std::vector<std::pair<std::string, std::string>> calls;
};

// Answers every dialog with a fixed path (or a cancel) and counts the dialogs.
class FixedListFileDialog final : public ListFileDialog {
public:
  explicit FixedListFileDialog(std::optional<std::string> answer) : answer(std::move(answer)) {}
  std::optional<std::string> choose_file_to_save(std::string_view, std::string_view) override {
    ++save_dialogs;
    return answer;
  }
  std::optional<std::string> choose_file_to_open(std::string_view, std::string_view) override {
    ++open_dialogs;
    return answer;
  }
  std::optional<std::string> answer;
  int save_dialogs = 0;
  int open_dialogs = 0;
};

} // namespace kestrani
