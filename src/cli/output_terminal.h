#pragma once

namespace quillark {

// What the standard output allows the table: how wide it may be and whether
// it may be coloured.
struct OutputTerminal {
    bool is_terminal = false;
    // Columns the table must fit in; 0 for no limit. COLUMNS when it holds a
    // positive number, else the terminal's own width; none for a pipe or file.
    int columns = 0;
    // On a terminal, unless NO_COLOR is set to anything but "" or TERM is
    // "dumb"; never into a pipe or a file.
    bool colours = false;

    static OutputTerminal Of(int fd);
};

}  // namespace quillark
