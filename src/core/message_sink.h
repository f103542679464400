#pragma once

#include <string_view>

namespace kestrani {

// Where messages to the user go: a message box with one OK button in the
// window, a line on standard error on the command line.
class MessageSink {
public:
  virtual ~MessageSink() = default;
  virtual void show_message(std::string_view text, std::string_view caption) = 0;
};

} // namespace kestrani
