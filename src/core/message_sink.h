#pragma once

#include <string_view>

namespace kestrani {

// Where messages to the user go: a message box with one OK button in the
// window, a line on standard error on the command line.
class MessageSink {
public:
  virtual ~MessageSink() = default;
  virtual void show_message(std::string_view text, std::string_view caption) = 0;
  // A question with 是 and 否; true for 是. Where nobody can answer, 否.
  virtual bool ask_yes_no(std::string_view /*text*/, std::string_view /*caption*/) { return false; }
};

} // namespace kestrani
