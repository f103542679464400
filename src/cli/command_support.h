#pragma once

#include "cli/cli_options.h"
#include "cli/console.h"
#include "core/message_sink.h"
#include "shell/network_settings.h"
#include "workspace/workspace.h"

#include <string>
#include <string_view>

namespace kestrani::cli {

// Messages meant for a message box become lines on standard error; the
// caption adds nothing on a terminal.
class ConsoleMessageSink final : public MessageSink {
public:
  explicit ConsoleMessageSink(Console& console) : console_(console) {}
  void show_message(std::string_view text, std::string_view /*caption*/) override {
    console_.error(text);
  }

private:
  Console& console_;
};

// Resolves the home folder (--home, $KESTRANI_HOME, $XDG_DATA_HOME/kestrani)
// and creates it when missing. Prints one line and returns false when it is
// not a folder that can be read and written.
bool prepare_home_folder(const std::string& home_option, Console& console, std::string& home);

// Whether path names a regular file that can be opened for reading; else
// prints one line naming what is wrong.
bool check_input_file(const std::string& what, const std::string& path, Console& console);

// Whether a file can be written at path: its folder exists and the path is no
// folder. Prints one line naming what is wrong otherwise.
bool check_output_file(const std::string& what, const std::string& path, Console& console);

// The network settings of one run: the settings file's in the home folder,
// then what the command line says. Sets the process's pacing to them.
NetworkSettings network_settings_for_run(const std::string& home, const NetworkOptions& options);
// Opens the workspace of the home folder. A damaged file set aside is told on
// standard error; false (with one line) when no workspace could be had.
bool open_workspace(const std::string& home, Workspace& workspace, Console& console);

// The prefix of every line kestrani-cli prints about its own errors.
inline constexpr const char* kErrorPrefix = "kestrani-cli: ";

// An address as a message may show it: without the user name and password
// before its host and without its query, where a secret could be.
std::string address_for_messages(std::string_view address);

} // namespace kestrani::cli
