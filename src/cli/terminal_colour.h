#pragma once

#include <string>

#include "board/colour.h"

namespace quillark {

// How many colours the terminal the table goes to can show.
enum class ColourDepth {
    kNone,     // a pipe or a file, NO_COLOR, TERM=dumb
    kBasic,    // the eight ANSI colours and their bright forms
    kPalette,  // the 256-colour palette (TERM names it, e.g. xterm-256color)
    kDirect,   // any RGB value (COLORTERM=truecolor or 24bit)
};

// The escape sequence that sets a row's text colour, as near to the
// colour as the depth allows: terminals without direct colour show a 24-bit
// sequence as the wrong colour or as nothing at all.
class TerminalColour {
  public:
    // Empty for ColourDepth::kNone and for black, the terminal's own text
    // colour.
    static std::string Escape(const Colour& colour, ColourDepth depth);
    // The "#RRGGBB" form the printer keeps; anything else gives no escape.
    static std::string Escape(const std::string& hex_name, ColourDepth depth);
    static constexpr const char* kReset = "\x1b[0m";
};

}  // namespace quillark
