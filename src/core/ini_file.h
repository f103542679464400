#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrani {

// A settings file in the profile format: "[section]" lines, then "key=value"
// lines. Section and key names compare without ASCII letter case; blanks around
// names and values are dropped. Setting a value keeps every other line of the
// file as it was. The file on disk is GBK text; the object holds UTF-8.
class IniFile {
public:
  // Reads path; a missing or unreadable file gives an empty IniFile. For
  // reading only: a change goes through update_ini_file.
  static IniFile load(const std::string& path);
  static IniFile parse(std::string_view utf8_text);

  // The value, or nothing when the section or key is missing.
  std::optional<std::string> get(std::string_view section, std::string_view key) const;
  // The value, or the empty text when missing.
  std::string value(std::string_view section, std::string_view key) const;

  // Creates the section and key as needed and replaces an existing value.
  void set(std::string_view section, std::string_view key, std::string_view value);

  std::string to_text() const;

private:
  // Index of the line "[section]", or lines_.size() when absent.
  size_t find_section(std::string_view section) const;
  // End of the section that starts at line begin: the next section line or the end.
  size_t section_end(size_t begin) const;

  std::vector<std::string> lines_;
};

// Every change of a settings file goes this way: loads path, lets change set
// its keys, and writes the file back atomically as GBK, keeping every other
// line; the folder must exist. A missing file starts empty. A file that exists but cannot be read
// (a read error, or not a regular file) is an error and stays as it was: writing over it would lose
// everything else it holds. error says why on failure.
bool update_ini_file(const std::string& path, const std::function<void(IniFile&)>& change,
                     std::string* error = nullptr);

// Reads one value straight from a file: the empty text when anything is missing.
std::string read_profile_value(const std::string& path, std::string_view section,
                               std::string_view key);
// Writes one value into a file through update_ini_file.
bool write_profile_value(const std::string& path, std::string_view section, std::string_view key,
                         std::string_view value, std::string* error = nullptr);

} // namespace kestrani
