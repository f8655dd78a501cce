/*
 * Locates and reads the settings file on POSIX. DefaultPath follows the XDG base-directory rule,
 * with HOME as the fallback. Read opens the path without blocking, uses fstat on that same
 * descriptor to check that it is a regular file within the size limit, and then reads it whole. A
 * missing file, or a missing folder on the way, gives nothing rather than a failure; any other
 * problem becomes a message that starts with the path.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/sys/settings_file.h"

namespace quillark {

namespace {

std::string TooLarge(const std::string& path) {
    return path + ": the settings file is larger than 1 MiB";
}

std::string Unreadable(const std::string& path, int error) {
    return path + ": the settings file cannot be read: " + std::strerror(error);
}

// Reads an open regular file to its end, at most `max_size` bytes (it may
// have grown since it was measured).
Result<std::optional<std::string>> ReadWhole(int fd, const std::string& path,
                                             std::size_t max_size) {
    std::string text;
    char buffer[8192];
    while (true) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return Fail(Unreadable(path, errno));
        }
        if (n == 0) {
            return text;
        }
        text.append(buffer, static_cast<size_t>(n));
        // Checked after each chunk, so a file that has grown past max_size since fstat fails
        // without being read to its end.
        if (text.size() > max_size) {
            return Fail(TooLarge(path));
        }
    }
}

}  // namespace

std::string SettingsFile::DefaultPath() {
    std::string folder;
    // A relative XDG_CONFIG_HOME is invalid and to be ignored; empty counts as unset.
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config != nullptr && *config == '/') {
        folder = config;
    } else if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        folder = std::string(home) + "/.config";
    }
    return folder.empty() ? std::string() : folder + "/quillark/quillark.ini";
}

std::string SettingsFile::LocationHelp() {
    return "$XDG_CONFIG_HOME/quillark/quillark.ini (~/.config/quillark/quillark.ini\n"
           "when XDG_CONFIG_HOME is unset or not an absolute path)";
}

std::string StopRequestHelp() {
    return "SIGINT or SIGTERM";
}

Result<std::optional<std::string>> SettingsFile::Read(const std::string& path,
                                                      std::size_t max_size) {
    // Non-blocking, so that a FIFO at the path cannot hold the program.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        // ENOTDIR counts as absent: when a folder part of the path is a file, there is no settings
        // file.
        if (errno != ENOENT && errno != ENOTDIR) {
            return Fail(Unreadable(path, errno));
        }
        return std::nullopt;
    }
    // Each branch below assigns text, so the descriptor is closed exactly once before the result
    // is returned.
    Result<std::optional<std::string>> text = std::nullopt;
    struct stat info {};
    if (fstat(fd, &info) != 0) {
        text = Fail(Unreadable(path, errno));
    } else if (!S_ISREG(info.st_mode)) {
        text = Fail(path + ": the settings file is not a regular file");
    } else if (static_cast<std::size_t>(info.st_size) > max_size) {
        text = Fail(TooLarge(path));
    } else {
        text = ReadWhole(fd, path, max_size);
    }
    close(fd);
    return text;
}

std::optional<std::string> EnvironmentVariable(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
}

}  // namespace quillark
