/*
 * Folds case and trims blanks byte by byte, touching ASCII bytes only.
 */
#include "text/ascii.h"

#include <algorithm>

namespace quillark::ascii {

char Lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string Lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](char c) { return Lower(c); });
    return out;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    // Sizes are compared first, so std::equal never reads past b.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return Lower(x) == Lower(y); });
}

std::string_view Trim(std::string_view text, std::string_view blanks) {
    const size_t first = text.find_first_not_of(blanks);
    // Empty text, or text of blanks only, gives an empty view.
    if (first == std::string_view::npos) {
        return {};
    }
    // Once a non-blank exists, find_last_not_of finds one too; " ab\t" gives first 1 and last 2,
    // so substr(1, 2) is "ab".
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

}  // namespace quillark::ascii
