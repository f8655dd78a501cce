/*
 * Maps an RGB colour to a text-colour escape at the depth the terminal allows. Direct colour
 * writes the value itself. The palette depth picks the nearer of the 6×6×6 cube and the grey ramp,
 * and the basic depth picks the nearest entry of a fixed xterm table by squared distance. The
 * "#RRGGBB" overload parses the name and defers to the RGB one.
 */
#include "cli/terminal_colour.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>

namespace quillark {
namespace {

// This is squared Euclidean distance in RGB, at most 3 × 255², well within int.
int SquaredDistance(const Colour& a, const Colour& b) {
    const int red = a.red - b.red;
    const int green = a.green - b.green;
    const int blue = a.blue - b.blue;
    return red * red + green * green + blue * blue;
}

// The sixteen ANSI colours as xterm shows them by default, with their SGR
// codes.
struct BasicColour {
    Colour rgb;
    int code;
};
constexpr std::array<BasicColour, 15> kBasicColours{{
    {{205, 0, 0}, 31},
    {{0, 205, 0}, 32},
    {{205, 205, 0}, 33},
    {{0, 0, 238}, 34},
    {{205, 0, 205}, 35},
    {{0, 205, 205}, 36},
    {{229, 229, 229}, 37},
    {{127, 127, 127}, 90},
    {{255, 0, 0}, 91},
    {{0, 255, 0}, 92},
    {{255, 255, 0}, 93},
    {{92, 92, 255}, 94},
    {{255, 0, 255}, 95},
    {{0, 255, 255}, 96},
    {{255, 255, 255}, 97},
}};

// Starting from the largest int makes the first entry win at once; on a tie, the earlier entry in
// the table keeps its place.
int NearestBasicCode(const Colour& colour) {
    int best = kBasicColours[0].code;
    int best_distance = std::numeric_limits<int>::max();
    for (const BasicColour& basic : kBasicColours) {
        const int distance = SquaredDistance(colour, basic.rgb);
        if (distance < best_distance) {
            best = basic.code;
            best_distance = distance;
        }
    }
    return best;
}

// The palette's 6 × 6 × 6 cube takes these levels on each channel; its
// 24 greys run from 8 to 238 in steps of 10.
constexpr std::array<int, 6> kCubeLevels{0, 95, 135, 175, 215, 255};

// The strict comparison keeps the lower level on a tie: 115 is 20 from both 95 and 135 and maps to
// 95.
std::size_t NearestCubeLevel(int value) {
    std::size_t best = 0;
    for (std::size_t i = 1; i < kCubeLevels.size(); ++i) {
        if (std::abs(value - kCubeLevels[i]) < std::abs(value - kCubeLevels[best])) {
            best = i;
        }
    }
    return best;
}

int NearestPaletteIndex(const Colour& colour) {
    const std::size_t red = NearestCubeLevel(colour.red);
    const std::size_t green = NearestCubeLevel(colour.green);
    const std::size_t blue = NearestCubeLevel(colour.blue);
    const Colour cube{static_cast<std::uint8_t>(kCubeLevels[red]),
                      static_cast<std::uint8_t>(kCubeLevels[green]),
                      static_cast<std::uint8_t>(kCubeLevels[blue])};
    // Adding 5 before dividing rounds to the nearest grey, so an average of 121 gives step 11,
    // grey 118.
    const int average = (colour.red + colour.green + colour.blue) / 3;
    const int grey_step = std::clamp((average - 8 + 5) / 10, 0, 23);
    const auto grey_level = static_cast<std::uint8_t>(8 + 10 * grey_step);
    const Colour grey{grey_level, grey_level, grey_level};
    // Example: (100, 150, 200) takes cube levels 95, 135, 215 at distance 475, against grey 148 at
    // 5012, giving index 16 + 36 + 12 + 4 = 68. (120, 120, 125) is 57 from grey 118 but 550 from
    // the cube, giving 232 + 11 = 243.
    if (SquaredDistance(colour, grey) < SquaredDistance(colour, cube)) {
        return 232 + grey_step;
    }
    return static_cast<int>(16 + 36 * red + 6 * green + blue);
}

std::optional<Colour> FromHexName(const std::string& name) {
    if (name.size() != 7 || name[0] != '#') {
        return std::nullopt;
    }
    std::uint32_t value = 0;
    // Exactly six hex digits of either case must be consumed; "#12G456" stops at G and gives no
    // colour.
    const auto [end, code] = std::from_chars(name.data() + 1, name.data() + name.size(), value, 16);
    if (code != std::errc() || end != name.data() + name.size()) {
        return std::nullopt;
    }
    // Each cast keeps the low byte, so "#1E90FF" gives red 30, green 144 and blue 255.
    return Colour{static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 8),
                  static_cast<std::uint8_t>(value)};
}

}  // namespace

std::string TerminalColour::Escape(const Colour& colour, ColourDepth depth) {
    if (colour == Colour{}) {
        return {};
    }
    switch (depth) {
        case ColourDepth::kNone:
            return {};
        case ColourDepth::kBasic:
            return "\x1b[" + std::to_string(NearestBasicCode(colour)) + "m";
        case ColourDepth::kPalette:
            return "\x1b[38;5;" + std::to_string(NearestPaletteIndex(colour)) + "m";
        case ColourDepth::kDirect:
            return "\x1b[38;2;" + std::to_string(colour.red) + ";" + std::to_string(colour.green) +
                   ";" + std::to_string(colour.blue) + "m";
    }
    // Reached only for a depth value outside the four named ones.
    return {};
}

std::string TerminalColour::Escape(const std::string& hex_name, ColourDepth depth) {
    const std::optional<Colour> colour = FromHexName(hex_name);
    return colour ? Escape(*colour, depth) : std::string();
}

}  // namespace quillark
