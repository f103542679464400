#include "cli/console.h"

namespace kestrani::cli {

std::vector<std::string> split_lines(std::string_view text) {
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    std::string_view line = text.substr(pos, end == std::string_view::npos ? end : end - pos);
    if (!line.empty() && line.back() == '\r')
      line.remove_suffix(1);
    lines.emplace_back(line);
    if (end == std::string_view::npos)
      break;
    pos = end + 1;
  }
  return lines;
}

void Console::clear_progress_locked() {
  if (!progress_shown_)
    return;
  err_ << "\r\033[K" << std::flush;
  progress_shown_ = false;
}

void Console::print(std::string_view text) {
  std::lock_guard lock(mutex_);
  clear_progress_locked();
  for (const std::string& line : split_lines(text))
    out_ << line << '\n';
  out_ << std::flush;
}

void Console::error(std::string_view text) {
  std::lock_guard lock(mutex_);
  clear_progress_locked();
  out_ << std::flush;
  for (const std::string& line : split_lines(text))
    err_ << line << '\n';
  err_ << std::flush;
}

void Console::progress(std::string_view line) {
  if (!show_progress_)
    return;
  std::lock_guard lock(mutex_);
  out_ << std::flush;
  err_ << "\r\033[K" << line << std::flush;
  progress_shown_ = true;
}

void Console::end_progress() {
  if (!show_progress_)
    return;
  std::lock_guard lock(mutex_);
  if (progress_shown_)
    err_ << '\n' << std::flush;
  progress_shown_ = false;
}

} // namespace kestrani::cli
