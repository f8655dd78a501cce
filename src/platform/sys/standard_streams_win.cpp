/*
 * On Windows the output streams are switched to UTF-8 and binary mode, and the arguments are read
 * again from the wide command line instead of argv. A stream counts as a terminal only when it has
 * a console mode, and only then are its width and colour support queried.
 */
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>

#include "platform/sys/standard_streams.h"
#include "platform/text/text_codec.h"

namespace quillark {

void StandardStreams::UseUtf8() {
    SetConsoleOutputCP(CP_UTF8);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
}

std::vector<std::string> StandardStreams::Arguments(int /*argc*/, char** /*argv*/) {
    std::vector<std::string> arguments;
    int count = 0;
    // argc and argv are ignored: CommandLineToArgvW parses the whole command line, so index 0, the
    // program's name, is skipped below, and the array is freed with LocalFree.
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr) {
        return arguments;
    }
    for (int i = 1; i < count; ++i) {
        const std::wstring argument(wide[i]);
        arguments.push_back(
            TextCodec::Utf16ToUtf8(std::u16string(argument.begin(), argument.end())));
    }
    LocalFree(wide);
    return arguments;
}

StandardStreams::Terminal StandardStreams::Query(Stream stream) {
    const HANDLE handle =
        GetStdHandle(stream == Stream::kOutput ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
    Terminal terminal;
    DWORD mode = 0;
    // Only a console has a console mode: a pipe or a file has none.
    terminal.is_terminal = handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
    if (!terminal.is_terminal) {
        return terminal;
    }
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (GetConsoleScreenBufferInfo(handle, &info)) {
        // The width is that of the visible window, not of the buffer: Left 0 and Right 119 give
        // 120 columns.
        terminal.columns = info.srWindow.Right - info.srWindow.Left + 1;
    }
    // Consoles before Windows 10 refuse the mode: no colours there.
    terminal.escapes_shown = (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0 ||
                             SetConsoleMode(handle, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
    return terminal;
}

}  // namespace quillark
