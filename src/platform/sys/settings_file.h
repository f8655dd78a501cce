#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace quillark {

// Where the user's settings file lives and how it is read: the one file both
// programs read their [endpoints], [probe] and [history] sections from.
class SettingsFile {
  public:
    // $XDG_CONFIG_HOME/quillark/quillark.ini (else ~/.config/...) on POSIX,
    // %APPDATA%\Quillark\quillark.ini on Windows, as UTF-8; empty when the
    // environment names no such folder.
    static std::string DefaultPath();

    // The whole file. A missing file gives nothing with `error` empty; a
    // file that exists but cannot be read, is not a regular file or is larger
    // than `max_size` bytes gives nothing with `error` saying so (the path
    // first). Never blocks on a FIFO at the path.
    static std::optional<std::string> Read(const std::string& path, std::size_t max_size,
                                           std::string& error);
};

// An environment variable as UTF-8 (on Windows read through the wide API);
// nothing when unset.
std::optional<std::string> EnvironmentVariable(const std::string& name);

}  // namespace quillark
