/*
 * Holds a settings file as its list of raw lines and answers each lookup or edit by scanning them
 * afresh, so there is no index to keep in step and lines it does not understand survive. An update
 * runs from load_for_update through the caller's change to to_text, and ends in an atomic write.
 * Plain reads treat a missing and an unreadable file alike; updates tell them apart.
 */
#include "core/ini_file.h"

#include "core/codepage.h"
#include "core/file_io.h"
#include "core/text.h"

#include <filesystem>

namespace kestrani {
namespace {

std::string_view strip_blanks(std::string_view text) {
  auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!text.empty() && blank(text.front()))
    text.remove_prefix(1);
  while (!text.empty() && blank(text.back()))
    text.remove_suffix(1);
  return text;
}

// The size check turns a match at position 0 into equality: without it "Path2" would match "Path".
bool same_name(std::string_view a, std::string_view b) {
  return a.size() == b.size() && find_nocase(a, b) == 0;
}

// The section name of a "[name]" line, or nothing.
std::optional<std::string_view> section_name(std::string_view line) {
  line = strip_blanks(line);
  if (line.size() < 2 || line.front() != '[')
    return std::nullopt;
  size_t close = line.find(']');
  if (close == std::string_view::npos)
    return std::nullopt;
  // For "[ab]" close is 3, so two characters are taken from index 1. Text after the bracket is
  // ignored, and "[]" is a section with an empty name.
  return strip_blanks(line.substr(1, close - 1));
}

// Both views point into the line they were cut from and last only while it is unchanged.
struct KeyValue {
  std::string_view key;
  std::string_view value;
};

// Splits at the first "=", so "a=b=c" has the key "a" and the value "b=c". A line whose first
// non-blank character is ";" is a comment, even with "=" in it.
std::optional<KeyValue> key_value(std::string_view line) {
  size_t eq = line.find('=');
  if (eq == std::string_view::npos)
    return std::nullopt;
  std::string_view key = strip_blanks(line.substr(0, eq));
  if (key.empty() || key.front() == ';')
    return std::nullopt;
  return KeyValue{key, strip_blanks(line.substr(eq + 1))};
}

void set_error(std::string* error, std::string text) {
  if (error)
    *error = std::move(text);
}

// The file as it stands before a change; false (with error) when it exists
// but cannot be read.
bool load_for_update(const std::string& path, IniFile& ini, std::string* error) {
  std::error_code ec;
  const std::filesystem::file_type type = std::filesystem::status(path, ec).type();
  if (type == std::filesystem::file_type::not_found) {
    ini = IniFile();
    return true;
  }
  // A status that could not be determined ends here too, not as an empty file.
  if (type != std::filesystem::file_type::regular) {
    set_error(error, "cannot read " + path + ": not a regular file");
    return false;
  }
  Bytes bytes;
  if (!read_file(path, bytes)) {
    set_error(error, "cannot read " + path);
    return false;
  }
  ini = IniFile::parse(gbk_to_utf8(bytes));
  return true;
}

} // namespace

IniFile IniFile::load(const std::string& path) {
  Bytes bytes;
  if (!read_file(path, bytes))
    return IniFile();
  return parse(gbk_to_utf8(bytes));
}

IniFile IniFile::parse(std::string_view text) {
  IniFile ini;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    std::string_view line =
        text.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
    // to_text adds CR LF itself; a CR kept here would be doubled on writing.
    if (!line.empty() && line.back() == '\r')
      line.remove_suffix(1);
    ini.lines_.emplace_back(line);
    if (end == std::string_view::npos)
      break;
    // After a final line break pos equals the size and the loop ends, so rewriting a file adds no
    // empty line.
    pos = end + 1;
  }
  return ini;
}

// With duplicate sections the first wins, for get and set alike.
size_t IniFile::find_section(std::string_view section) const {
  for (size_t i = 0; i < lines_.size(); ++i) {
    auto name = section_name(lines_[i]);
    if (name && same_name(*name, strip_blanks(section)))
      return i;
  }
  return lines_.size();
}

// Starts past begin, which is itself a section line and would end the search at once.
size_t IniFile::section_end(size_t begin) const {
  size_t i = begin + 1;
  while (i < lines_.size() && !section_name(lines_[i]))
    ++i;
  return i;
}

std::optional<std::string> IniFile::get(std::string_view section, std::string_view key) const {
  size_t begin = find_section(section);
  if (begin == lines_.size())
    return std::nullopt;
  size_t end = section_end(begin);
  for (size_t i = begin + 1; i < end; ++i) {
    auto kv = key_value(lines_[i]);
    if (kv && same_name(kv->key, strip_blanks(key)))
      return std::string(kv->value);
  }
  return std::nullopt;
}

std::string IniFile::value(std::string_view section, std::string_view key) const {
  return get(section, key).value_or(std::string());
}

void IniFile::set(std::string_view section, std::string_view key, std::string_view value) {
  const std::string line = std::string(strip_blanks(key)) + "=" + std::string(value);
  size_t begin = find_section(section);
  if (begin == lines_.size()) {
    // A new section goes at the end, after the last line that is not blank.
    while (!lines_.empty() && lines_.back().empty())
      lines_.pop_back();
    lines_.push_back("[" + std::string(strip_blanks(section)) + "]");
    lines_.push_back(line);
    return;
  }
  size_t end = section_end(begin);
  for (size_t i = begin + 1; i < end; ++i) {
    auto kv = key_value(lines_[i]);
    if (kv && same_name(kv->key, strip_blanks(key))) {
      // The whole line is replaced: " Path = a" set through "path" to "b" becomes "path=b".
      lines_[i] = line;
      return;
    }
  }
  // After the section's last non-blank line.
  size_t insert_at = end;
  // For "[a]", "x=1", "", "[b]" end is 3 and insert_at drops to 2, so the blank line still
  // separates the sections.
  while (insert_at > begin + 1 && strip_blanks(lines_[insert_at - 1]).empty())
    --insert_at;
  lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(insert_at), line);
}

std::string IniFile::to_text() const {
  std::string out;
  for (const std::string& line : lines_) {
    out += line;
    out += "\r\n";
  }
  return out;
}

std::string read_profile_value(const std::string& path, std::string_view section,
                               std::string_view key) {
  return IniFile::load(path).value(section, key);
}

bool write_profile_value(const std::string& path, std::string_view section, std::string_view key,
                         std::string_view value, std::string* error) {
  return update_ini_file(
      path, [&](IniFile& ini) { ini.set(section, key, value); }, error);
}

bool update_ini_file(const std::string& path, const std::function<void(IniFile&)>& change,
                     std::string* error) {
  IniFile ini;
  if (!load_for_update(path, ini, error))
    return false;
  change(ini);
  return write_file_atomically(path, utf8_to_gbk(ini.to_text()), error);
}

} // namespace kestrani
