#pragma once

// ASCII-only text rules for protocol and settings text (header names, URL
// schemes, host names, settings keys): bytes outside ASCII are left alone,
// which keeps UTF-8 intact. GBK text, whose trail bytes can look like ASCII
// letters, has its own rules in gbk.h.

#include <string>
#include <string_view>

namespace quillark::ascii {

// 'A'..'Z' to 'a'..'z'; every other byte as it is.
char Lower(char c);
std::string Lower(std::string_view text);
bool EqualsIgnoringCase(std::string_view a, std::string_view b);

// Blanks: spaces and tabs, as around header and cookie fields.
inline constexpr std::string_view kBlanks = " \t";
// `blanks` removed at both ends.
std::string_view Trim(std::string_view text, std::string_view blanks = kBlanks);

}  // namespace quillark::ascii
