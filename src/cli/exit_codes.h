#pragma once

namespace kestrani::cli {

// The exit codes of kestrani-cli, one meaning each, the same for every command.
inline constexpr int kExitOk = 0;
// The command had nothing to do or refused to start: an empty or too long list,
// no offer collected.
inline constexpr int kExitRefused = 1;
// Bad input: an unknown option or value, a missing list file, an unusable home
// folder or output path. Nothing was written.
inline constexpr int kExitBadInput = 2;
// The remote configuration gave no credential.
inline constexpr int kExitNoCredential = 3;
// The package could not be written where asked; its rows went to the fallback file.
inline constexpr int kExitFallbackOnly = 4;
// Output could not be written at all (package or list file), the simulator
// did not start, or the code page conversions cannot be opened.
inline constexpr int kExitWriteFailed = 5;
// check: the package breaks at least one listing rule (its report lists them).
inline constexpr int kExitCheckFailed = 6;
// Stopped with Ctrl-C (or SIGTERM) before the end; nothing was written.
inline constexpr int kExitInterrupted = 130;

} // namespace kestrani::cli
