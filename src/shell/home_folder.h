#pragma once

#include <string>

namespace kestrani {

// The folder that holds the settings, the spreadsheet file and the default
// package files: the --home option when given, else $KESTRANI_HOME, else
// $XDG_DATA_HOME/kestrani (~/.local/share/kestrani). Never ends with "/".
std::string resolve_home_folder(const std::string& command_line_home = "");

// Creates the folder (and its parents) when missing. False, with error set,
// when it cannot be created or is not a writable folder.
bool ensure_home_folder(const std::string& home, std::string* error = nullptr);

std::string options_file_path(const std::string& home);   // home/options/options.ini
std::string endpoints_file_path(const std::string& home); // home/options/endpoints.ini

} // namespace kestrani
