#pragma once

#include "core/app_state.h"
#include "core/bytes.h"
#include "core/clock.h"
#include "core/message_sink.h"
#include "shell/endpoints.h"

#include <functional>
#include <string>
#include <string_view>

namespace kestrani {

namespace startup_text {
inline constexpr std::string_view kConfigLoadFailed = "预定信息 加载失败，请重新启动--";
inline constexpr std::string_view kNotice = "提示";
} // namespace startup_text

// Stored lengths of the two halves of a credential.
inline constexpr int kAppKeyLength = 7;
inline constexpr int kAppSecretLength = 10;

// Undoes the rotation of a stored credential value: the last (length -
// head_count) characters of stored followed by its first head_count characters.
// A stored text shorter than a piece gives all of itself for that piece.
std::string restore_credential(std::string_view stored, int length, int head_count);

// The address of the remote configuration document: the server base followed
// directly by "/logo.xml".
std::string remote_config_address(const Endpoints& endpoints);

// Reads the credentials of a configuration document (one child of the document
// element per credential, attributes "appkey" and "appsecret" in stored form)
// and appends them to the ring in document order. A missing attribute gives an
// empty value. Returns the number appended; 0 for an empty or unreadable document.
int append_credentials(AppState& state, std::string_view document, const Endpoints& endpoints);

// Fetches a document; empty bytes on any failure.
using ConfigFetch = std::function<Bytes(std::string_view url)>;

// Fetches the remote configuration (with the startup request engine unless
// another fetch is given) and appends its credentials to the ring. Returns the
// number appended. Nothing is logged: the document carries secrets.
int load_remote_config(AppState& state, const Endpoints& endpoints, const ConfigFetch& fetch = {});

// The first save path: the home folder followed by "/ruvA", the epoch seconds
// and ".csv".
std::string default_save_path(const std::string& home_folder, const Clock& clock = system_clock());

// The start's step after the remote configuration has been asked, for the
// desktop and the command line alike: without a credential the program cannot
// fetch offers, so "预定信息 加载失败，请重新启动--" goes to messages and the
// result is false (the caller ends the program, exit code 0); with one, the
// default save path is chosen (with its folder and base name).
bool finish_startup(AppState& state, const std::string& home_folder, MessageSink& messages,
                    const Clock& clock = system_clock());

// The startup steps that need no window: the credentials from the remote
// configuration, then the default save path (with its folder and base name).
// Without a credential the program cannot fetch offers: the message
// "预定信息 加载失败，请重新启动--" goes to messages and the result is false, and
// the caller ends the program (exit code 0). Settings loading, the window and
// the tray are the caller's.
bool run_headless_startup(AppState& state, const Endpoints& endpoints,
                          const std::string& home_folder, MessageSink& messages,
                          const Clock& clock = system_clock(), const ConfigFetch& fetch = {});

} // namespace kestrani
