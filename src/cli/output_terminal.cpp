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

ColourDepth DepthFromEnvironment() {
    const char* term_value = std::getenv("TERM");
    const std::string_view term = term_value != nullptr ? term_value : "";
    if (Set("NO_COLOR") || term == "dumb") {
        return ColourDepth::kNone;
    }
    const char* colorterm_value = std::getenv("COLORTERM");
    const std::string_view colorterm = colorterm_value != nullptr ? colorterm_value : "";
    if (colorterm == "truecolor" || colorterm == "24bit") {
        return ColourDepth::kDirect;
    }
    return term.find("256color") != std::string_view::npos ? ColourDepth::kPalette
                                                           : ColourDepth::kBasic;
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
    terminal.colours = terminal.is_terminal ? DepthFromEnvironment() : ColourDepth::kNone;
    return terminal;
}

}  // namespace quillark
