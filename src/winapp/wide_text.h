#pragma once

// The window's controls take UTF-16; the board's text is UTF-8.

#include <string>
#include <string_view>

namespace quillark {

std::wstring Wide(std::string_view utf8);
std::string Utf8(std::wstring_view wide);

}  // namespace quillark
