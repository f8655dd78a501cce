#pragma once

#include "cli/terminal_colour.h"
#include "platform/sys/standard_streams.h"

namespace quillark {

// What the standard output allows the table: how wide it may be and whether
// it may be coloured.
struct OutputTerminal {
    bool is_terminal = false;
    // Columns the table must fit in; 0 for no limit. COLUMNS when it holds a
    // positive number, else the terminal's own width; none for a pipe or file.
    int columns = 0;
    // Colours only on a terminal, unless NO_COLOR is set to anything but ""
    // or TERM is "dumb"; never into a pipe or a file. Direct colour where
    // COLORTERM says "truecolor" or "24bit", the 256-colour palette where
    // TERM names it, else the basic colours.
    ColourDepth colours = ColourDepth::kNone;

    static OutputTerminal OfStandardOutput();
    // The same for a stream the system describes as `stream`.
    static OutputTerminal From(const StandardStreams::Terminal& stream);
};

}  // namespace quillark
