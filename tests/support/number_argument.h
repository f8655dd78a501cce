#pragma once

// A whole-number command-line value for the helper programs and benchmarks.

#include <cstdlib>

namespace quillark::testing {

// True with `value` set when `text` is a decimal number within [low, high].
inline bool ParseNumberArgument(const char* text, int low, int high, int& value) {
    char* end = nullptr;
    const long parsed = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || parsed < low || parsed > high) {
        return false;
    }
    value = static_cast<int>(parsed);
    return true;
}

}  // namespace quillark::testing
