#include "winapp/console_output.h"

#include <windows.h>

#include "winapp/wide_text.h"

namespace quillark {
namespace {

// The standard handles as the parent left them, before any console is
// attached (attaching replaces them by the console's own).
HANDLE InheritedHandle(ConsoleOutput::Stream stream) {
    static const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    static const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    return stream == ConsoleOutput::Stream::kOutput ? output : error;
}

bool UsableHandle(HANDLE handle) {
    return handle != nullptr && handle != INVALID_HANDLE_VALUE;
}

// The console of the parent (a command prompt), once attached; the handle
// stays open for the life of the program. Null when there is none.
HANDLE ParentConsole() {
    static const HANDLE console = [] {
        if (!AttachConsole(ATTACH_PARENT_PROCESS)) {
            return INVALID_HANDLE_VALUE;
        }
        return CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    }();
    return console;
}

}  // namespace

bool ConsoleOutput::Write(Stream stream, std::string_view text) {
    HANDLE handle = InheritedHandle(stream);
    if (!UsableHandle(handle)) {
        handle = ParentConsole();
    }
    if (!UsableHandle(handle)) {
        return false;
    }
    DWORD mode = 0;
    if (GetConsoleMode(handle, &mode)) {
        // A console shows UTF-16 whatever its code page.
        const std::wstring wide = Wide(text);
        DWORD written = 0;
        return WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written,
                             nullptr) != FALSE;
    }
    DWORD written = 0;
    return WriteFile(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) !=
           FALSE;
}

}  // namespace quillark
