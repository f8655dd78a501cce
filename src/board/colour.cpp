/*
 * Formats a Colour as upper-case "#RRGGBB" text.
 */
#include "board/colour.h"

#include <cstdio>

namespace quillark {

std::string Colour::HexName() const {
    // Seven characters and the terminating null fill the buffer exactly.
    char text[8];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", red, green, blue);
    return text;
}

}  // namespace quillark
