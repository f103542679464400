#pragma once

#include "cli/cli_options.h"
#include "cli/console.h"
#include "core/app_state.h"
#include "core/message_sink.h"
#include "shell/endpoints.h"
#include "shell/network_settings.h"
#include "workspace/workspace.h"

#include <string>
#include <string_view>
#include <system_error>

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

// The start a run needs: the configuration request and the credentials it
// gives, messages to standard error. False, with one line naming the
// configuration's address, when it gave no credential.
bool start_with_credentials(AppState& state, const Endpoints& endpoints, const std::string& home,
                            MessageSink& messages, Console& console);

// A package file as the save dialog would take it: absolute (the description's
// local picture links name absolute paths), ".csv" added to a name without any
// dot in the file's own name. ec set when the path cannot be made absolute.
std::string package_file_path(const std::string& given, std::error_code& ec);

// The prefix of every line kestrani-cli prints about its own errors.
inline constexpr const char* kErrorPrefix = "kestrani-cli: ";

// An address as a message may show it: without the user name and password
// before its host and without its query, where a secret could be.
std::string address_for_messages(std::string_view address);

} // namespace kestrani::cli
