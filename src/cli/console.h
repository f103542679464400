#pragma once

#include <mutex>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace kestrani::cli {

// Where a command's output goes: log lines and results on out, messages and
// the progress bar on err. Safe to call from any thread; a log line printed
// while the progress bar is shown first clears the bar, which the next
// progress update draws again.
class Console {
public:
  // show_progress: draw the progress bar (only when err is a terminal).
  Console(std::ostream& out, std::ostream& err, bool show_progress = false)
      : out_(out), err_(err), show_progress_(show_progress) {}

  // Prints text line by line, each line ending with "\n" ("\r\n" and a missing
  // last line end alike), each made printable_line. A closed output (a reader
  // that went away) is no error: the lines are dropped.
  void print(std::string_view text);
  // One line on err (a message to the user, an error), made printable_line.
  void error(std::string_view text);
  // Replaces the progress bar's line; nothing when the bar is off.
  void progress(std::string_view line);
  // Ends the progress bar's line, leaving its last state visible.
  void end_progress();

  bool shows_progress() const { return show_progress_; }

private:
  void clear_progress_locked();

  std::mutex mutex_;
  std::ostream& out_;
  std::ostream& err_;
  bool show_progress_;
  bool progress_shown_ = false;
};

// A line made safe for a terminal: every control character but the tab (C0,
// DEL and the UTF-8 forms of C1, which a terminal would act on: a zero byte, an
// escape sequence, a lone CR that overwrites the line) is shown as \xNN (\u00NN
// for C1) instead of being written raw. Everything else is kept byte for byte.
std::string printable_line(std::string_view line);

// Splits text into lines: "\n" ends a line and a "\r" before it is dropped; a
// last line without an end counts too; an empty text gives no lines.
std::vector<std::string> split_lines(std::string_view text);

} // namespace kestrani::cli
