#pragma once

#include "collection/desktop_services.h"
#include "core/message_sink.h"

class QWidget;

namespace kestrani::ui {

// Messages as message boxes with one OK button and no icon, over parent.
class MessageBoxSink final : public MessageSink {
public:
  explicit MessageBoxSink(QWidget* parent = nullptr) : parent_(parent) {}
  void set_parent(QWidget* parent) { parent_ = parent; }
  void show_message(std::string_view text, std::string_view caption) override;
  // A message box with one button per choice, each named by its text; closing
  // the box answers kNoChoice.
  int ask(std::string_view text, std::string_view caption,
          std::span<const std::string_view> choices) override;

private:
  QWidget* parent_;
};

// The desktop's file dialogs. Filters come in the "description|pattern" form.
class FileDialogs final : public ListFileDialog {
public:
  explicit FileDialogs(QWidget* parent = nullptr) : parent_(parent) {}
  void set_parent(QWidget* parent) { parent_ = parent; }
  std::optional<std::string> choose_file_to_save(std::string_view filter,
                                                 std::string_view default_extension) override;
  std::optional<std::string> choose_file_to_open(std::string_view filter,
                                                 std::string_view default_extension) override;

private:
  QWidget* parent_;
};

// The clipboard and the desktop's default programs.
class DesktopLauncher final : public DesktopServices {
public:
  void copy_text(std::string_view text) override;
  void open_address(std::string_view address) override;
  void open_file(std::string_view path) override;
};

} // namespace kestrani::ui
