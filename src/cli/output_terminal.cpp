/*
 * Describes standard output as a terminal: whether it is one, its width (a usable COLUMNS
 * overrides the width the stream reports) and its colour depth, read from NO_COLOR, TERM and
 * COLORTERM only when the stream shows escapes.
 */
#include "cli/output_terminal.h"

#include <cstdlib>
#include <limits>
#include <string_view>

#include "platform/sys/standard_streams.h"
#include "platform/sys/whole_number.h"

namespace quillark {
namespace {

int ColumnsFromEnvironment() {
    const char* text = std::getenv("COLUMNS");
    if (text == nullptr) {
        return 0;
    }
    // Zero when COLUMNS is not a whole number from 1 to the int maximum, so From falls back to the
    // stream's own width.
    return WholeNumber(std::string_view(text), 1, std::numeric_limits<int>::max()).value_or(0);
}

bool Set(const char* name) {
    const char* value = std::getenv(name);
    // An empty value counts as unset, so an empty NO_COLOR leaves colour on.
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
    // TERM "xterm-256color" gives the palette; plain "xterm" gives basic colours.
    return term.find("256color") != std::string_view::npos ? ColourDepth::kPalette
                                                           : ColourDepth::kBasic;
}

}  // namespace

OutputTerminal OutputTerminal::OfStandardOutput() {
    return From(StandardStreams::Query(StandardStreams::Stream::kOutput));
}

OutputTerminal OutputTerminal::From(const StandardStreams::Terminal& stream) {
    OutputTerminal terminal;
    terminal.is_terminal = stream.is_terminal;
    terminal.columns = ColumnsFromEnvironment();
    if (terminal.columns == 0) {
        terminal.columns = stream.columns;
    }
    terminal.colours = stream.escapes_shown ? DepthFromEnvironment() : ColourDepth::kNone;
    return terminal;
}

}  // namespace quillark
