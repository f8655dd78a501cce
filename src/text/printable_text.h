#pragma once

#include <string>
#include <string_view>

namespace quillark {

// Text from the network or the user made safe to print on a terminal or show
// in a message: every control character (C0, DEL, C1), U+2028 and U+2029 is
// written as an escape (\n, \t, \r, \e, \xHH for the rest of C0 and DEL,
// \u0080 to \u009f, \u2028, \u2029), and so is each byte
// of invalid UTF-8 (\xHH), so that no value can move the cursor, clear the
// screen, ring the bell, cut a message at a NUL or break it across lines. A
// backslash stays as it is; everything else, Chinese included, is unchanged.
class PrintableText {
  public:
    static std::string Of(std::string_view utf8);
};

}  // namespace quillark
