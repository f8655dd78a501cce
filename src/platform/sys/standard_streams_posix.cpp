/*
 * On POSIX the arguments are taken as given. A stream counts as a terminal when isatty says so,
 * every terminal is assumed to show colour escapes, and the width comes from TIOCGWINSZ, staying 0
 * when that call fails.
 */
#include <sys/ioctl.h>
#include <unistd.h>

#include "platform/sys/standard_streams.h"

namespace quillark {

void StandardStreams::UseUtf8() {}

std::vector<std::string> StandardStreams::Arguments(int argc, char** argv) {
    return argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>();
}

StandardStreams::Terminal StandardStreams::Query(Stream stream) {
    const int fd = stream == Stream::kOutput ? STDOUT_FILENO : STDERR_FILENO;
    Terminal terminal;
    terminal.is_terminal = isatty(fd) != 0;
    terminal.escapes_shown = terminal.is_terminal;
    winsize size{};
    if (terminal.is_terminal && ioctl(fd, TIOCGWINSZ, &size) == 0) {
        terminal.columns = size.ws_col;
    }
    return terminal;
}

}  // namespace quillark
