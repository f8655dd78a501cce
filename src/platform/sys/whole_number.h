#pragma once

#include <charconv>
#include <optional>
#include <string_view>

namespace quillark {

// The whole of `text` as a decimal number from `low` to `high`; none for
// anything else (blanks, a '+', trailing text, a number out of range).
template <typename Number>
std::optional<Number> WholeNumber(std::string_view text, Number low, Number high) {
    Number value{};
    const auto [end, code] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (code != std::errc() || end != text.data() + text.size() || value < low || value > high) {
        return std::nullopt;
    }
    return value;
}

}  // namespace quillark
