#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "support/result.h"

namespace quillark {

// Where the user's settings file lives and how it is read: the one file both
// programs read their [endpoints], [probe] and [history] sections from.
class SettingsFile {
  public:
    // $XDG_CONFIG_HOME/quillark/quillark.ini (else ~/.config/...) on POSIX,
    // %APPDATA%\Quillark\quillark.ini on Windows, as UTF-8; empty when the
    // environment names no such folder.
    static std::string DefaultPath();
    // Where DefaultPath looks, in the help's words (may span lines).
    static std::string LocationHelp();

    // The whole file, or nothing when there is no file; a failure saying so
    // (the path first) for a file that exists but cannot be read, is not a
    // regular file or is larger than `max_size` bytes. Never blocks on a
    // FIFO at the path.
    static Result<std::optional<std::string>> Read(const std::string& path, std::size_t max_size);
};

// How a user asks a running program to stop, in the help's words: the
// signals on POSIX, the console's keys on Windows.
std::string StopRequestHelp();

// An environment variable as UTF-8 (on Windows read through the wide API);
// nothing when unset.
std::optional<std::string> EnvironmentVariable(const std::string& name);

}  // namespace quillark
