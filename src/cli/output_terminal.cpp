#include "cli/output_terminal.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <charconv>
#include <cstdlib>
#include <string_view>

namespace quillark {
namespace {

int ColumnsFromEnvironment() {
    const char* text = std::getenv("COLUMNS");
    if (text == nullptr) {
        return 0;
    }
    const std::string_view value(text);
    int columns = 0;
    const auto [end, code] = std::from_chars(value.data(), value.data() + value.size(), columns);
    return code == std::errc() && end == value.data() + value.size() && columns > 0 ? columns : 0;
}

bool Set(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && value[0] != '\0';
}

}  // namespace

OutputTerminal OutputTerminal::Of(int fd) {
    OutputTerminal terminal;
    terminal.is_terminal = isatty(fd) != 0;
    terminal.columns = ColumnsFromEnvironment();
    winsize size{};
    if (terminal.columns == 0 && terminal.is_terminal && ioctl(fd, TIOCGWINSZ, &size) == 0) {
        terminal.columns = size.ws_col;
    }
    const char* term = std::getenv("TERM");
    terminal.colours = terminal.is_terminal && !Set("NO_COLOR") &&
                       (term == nullptr || std::string_view(term) != "dumb");
    return terminal;
}

}  // namespace quillark
