#pragma once

#include <cstdint>
#include <string>

namespace quillark {

// A row's text colour: a plain RGB value.
struct Colour {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;

    friend bool operator==(const Colour&, const Colour&) = default;

    // "#RRGGBB".
    std::string HexName() const;
};

}  // namespace quillark
