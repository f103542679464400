#pragma once

#include <span>
#include <string_view>

namespace kestrani {

// Where messages to the user go: a message box with one OK button in the
// window, a line on standard error on the command line.
class MessageSink {
public:
  // What ask() returns when no choice was made: the question was closed, or
  // this sink has nobody to ask.
  static constexpr int kNoChoice = -1;

  virtual ~MessageSink() = default;
  virtual void show_message(std::string_view text, std::string_view caption) = 0;
  // Asks a question with one button per choice and returns the index of the
  // chosen one, or kNoChoice. A sink without a person in front of it (the
  // command line) answers kNoChoice, so nothing that needs an answer happens.
  virtual int ask(std::string_view /*text*/, std::string_view /*caption*/,
                  std::span<const std::string_view> /*choices*/) {
    return kNoChoice;
  }
  // A question with 是 and 否; true for 是. Where nobody can answer, 否.
  bool ask_yes_no(std::string_view text, std::string_view caption) {
    static constexpr std::string_view kChoices[] = {"是", "否"};
    return ask(text, caption, kChoices) == 0;
  }
};

} // namespace kestrani
