#pragma once

// Stand-ins for the desktop, the message box and the clock, shared by every
// test that drives the engine or the window without a person in front of it.

#include "collection/desktop_services.h"
#include "core/clock.h"
#include "core/message_sink.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kestrani::test {

// Keeps every message and every question, in order. A question is answered
// with the next of `answers` (a choice's text; one that is not offered, such
// as "", closes the question), or with the first choice once none is left.
class RecordingMessageSink final : public MessageSink {
public:
  struct Question {
    std::string text;
    std::string caption;
    std::vector<std::string> choices;
  };
  void show_message(std::string_view text, std::string_view caption) override {
    messages.emplace_back(std::string(text), std::string(caption));
  }
  int ask(std::string_view text, std::string_view caption,
          std::span<const std::string_view> choices) override {
    Question question{std::string(text), std::string(caption), {}};
    for (std::string_view choice : choices)
      question.choices.emplace_back(choice);
    questions.push_back(question);
    if (answers.empty()) {
      if (choices.size() == 2 && choices[0] == "是" && choices[1] == "否")
        return answer_yes ? 0 : 1;
      return choices.empty() ? kNoChoice : 0;
    }
    const std::string answer = answers.front();
    answers.erase(answers.begin());
    for (size_t i = 0; i < choices.size(); ++i)
      if (choices[i] == answer)
        return static_cast<int>(i);
    return kNoChoice;
  }
  std::vector<std::pair<std::string, std::string>> messages; // (text, caption)
  std::vector<Question> questions;
  std::vector<std::string> answers;
  bool answer_yes = false; // a 是/否 question with no answer queued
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

// A clock that always reads the same local time, so log lines can be compared whole.
class FixedClock final : public Clock {
public:
  explicit FixedClock(LocalDateTime when = {2014, 4, 26, 6, 40, 5, 0}) : when_(when) {}
  LocalDateTime now_local() const override { return when_; }

private:
  LocalDateTime when_;
};

// TimeText of the default FixedClock.
inline constexpr const char* kFixedTimeText = "2014年4月26日6时40分5秒";

} // namespace kestrani::test
