#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kestrani {

// Where messages to the user go: a message box with one OK button in the
// window, a line on standard error on the command line.
class MessageSink {
public:
  virtual ~MessageSink() = default;
  virtual void show_message(std::string_view text, std::string_view caption) = 0;
};

// Keeps every message, for tests and for callers that show them later.
class RecordingMessageSink final : public MessageSink {
public:
  void show_message(std::string_view text, std::string_view caption) override {
    messages.emplace_back(std::string(text), std::string(caption));
  }
  std::vector<std::pair<std::string, std::string>> messages; // (text, caption)
};

} // namespace kestrani
