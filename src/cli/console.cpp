/*
 * Writes messages line by line to two streams that share one mutex, and keeps a progress line on
 * the error stream out of their way. Messages are split into lines and their control characters
 * made visible before output. The flag progress_shown_ records whether a progress line has to be
 * erased first.
 */
#include "cli/console.h"

namespace kestrani::cli {

// A final newline adds no empty line, but empty lines inside the text are kept: "a\n\nb\n" gives
// a, an empty line and b. Empty text gives none.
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

std::string printable_line(std::string_view line) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(line.size());
  for (size_t i = 0; i < line.size(); ++i) {
    const auto byte = static_cast<unsigned char>(line[i]);
    if ((byte < 0x20 && byte != '\t') || byte == 0x7F) {
      out.append("\\x").push_back(kHex[byte >> 4]);
      out.push_back(kHex[byte & 0xF]);
    } else if (byte == 0xC2 && i + 1 < line.size() &&
               static_cast<unsigned char>(line[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(line[i + 1]) <= 0x9F) {
      const auto c1 = static_cast<unsigned char>(line[++i]);
      out.append("\\u00").push_back(kHex[c1 >> 4]);
      out.push_back(kHex[c1 & 0xF]);
    } else {
      out.push_back(line[i]);
    }
  }
  return out;
}

// The caller must already hold mutex_.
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
    out_ << printable_line(line) << '\n';
  out_ << std::flush;
}

void Console::error(std::string_view text) {
  std::lock_guard lock(mutex_);
  clear_progress_locked();
  // Flushed first so that earlier output appears before the error when both streams go to one
  // terminal.
  out_ << std::flush;
  for (const std::string& line : split_lines(text))
    err_ << printable_line(line) << '\n';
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

// Moves past the last progress line and leaves it visible, where print and error erase it.
void Console::end_progress() {
  if (!show_progress_)
    return;
  std::lock_guard lock(mutex_);
  if (progress_shown_)
    err_ << '\n' << std::flush;
  progress_shown_ = false;
}

} // namespace kestrani::cli
