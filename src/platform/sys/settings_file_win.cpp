/*
 * Locates and reads the settings file on Windows. DefaultPath builds on APPDATA. Read opens the
 * file with full sharing so that another program holding it open does not block the read, refuses
 * anything but a disk file, and reads in chunks up to max_size. EnvironmentVariable reads through
 * the wide API and returns UTF-8. FileHandle closes the opened handle on every return path.
 */
#include <windows.h>

#include "platform/sys/settings_file.h"
#include "platform/sys/system_message.h"
#include "platform/text/text_codec.h"

namespace quillark {

namespace {

std::wstring Wide(const std::string& utf8) {
    const std::u16string text = TextCodec::Utf8ToUtf16(utf8);
    return {text.begin(), text.end()};
}

std::string Utf8(const std::wstring& wide) {
    return TextCodec::Utf16ToUtf8(std::u16string(wide.begin(), wide.end()));
}

// Owns one handle; a failed CreateFileW leaves INVALID_HANDLE_VALUE, which is never closed.
class FileHandle {
  public:
    explicit FileHandle(HANDLE handle) : handle_(handle) {}
    ~FileHandle() {
        if (handle_ != INVALID_HANDLE_VALUE) {
            CloseHandle(handle_);
        }
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    HANDLE Get() const { return handle_; }

  private:
    HANDLE handle_;
};

}  // namespace

std::string SettingsFile::DefaultPath() {
    const std::optional<std::string> app_data = EnvironmentVariable("APPDATA");
    if (!app_data || app_data->empty()) {
        return {};
    }
    return *app_data + "\\Quillark\\quillark.ini";
}

std::string SettingsFile::LocationHelp() {
    return "%APPDATA%\\Quillark\\quillark.ini";
}

std::string StopRequestHelp() {
    return "Ctrl+C or Ctrl+Break";
}

Result<std::optional<std::string>> SettingsFile::Read(const std::string& path,
                                                      std::size_t max_size) {
    const FileHandle file(CreateFileW(Wide(path).c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.Get() == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        // A missing file or folder means there are no settings; any other error, such as denied
        // access, is reported with the system's message text.
        if (code != ERROR_FILE_NOT_FOUND && code != ERROR_PATH_NOT_FOUND) {
            return Fail(path + ": the settings file cannot be read: " + SystemMessage(code));
        }
        return std::nullopt;
    }
    // A pipe, console or other device has a different file type and is refused, just as the POSIX
    // side refuses anything but a regular file.
    if (GetFileType(file.Get()) != FILE_TYPE_DISK) {
        return Fail(path + ": the settings file is not a regular file");
    }
    std::string text;
    char buffer[8192];
    for (;;) {
        DWORD read = 0;
        if (!ReadFile(file.Get(), buffer, sizeof buffer, &read, nullptr)) {
            return Fail(path +
                        ": the settings file cannot be read: " + SystemMessage(GetLastError()));
        }
        if (read == 0) {
            return std::optional<std::string>(std::move(text));
        }
        text.append(buffer, read);
        // The limit is checked as the text grows, so an oversized file stops at most one chunk
        // past max_size.
        if (text.size() > max_size) {
            return Fail(path + ": the settings file is larger than 1 MiB");
        }
    }
}

std::optional<std::string> EnvironmentVariable(const std::string& name) {
    const std::wstring wide_name = Wide(name);
    // Cleared first so that a zero length can be told apart: ERROR_ENVVAR_NOT_FOUND means unset,
    // and any other outcome means the variable exists and is empty.
    SetLastError(ERROR_SUCCESS);
    const DWORD length = GetEnvironmentVariableW(wide_name.c_str(), nullptr, 0);
    if (length == 0) {
        return GetLastError() == ERROR_ENVVAR_NOT_FOUND ? std::nullopt
                                                        : std::optional<std::string>("");
    }
    std::wstring value(length, L'\0');
    value.resize(GetEnvironmentVariableW(wide_name.c_str(), value.data(), length));
    return Utf8(value);
}

}  // namespace quillark
