// Text from the network or the user as it is printed: nothing in it can
// drive a terminal or cut a message.
#include "text/printable_text.h"

#include <gtest/gtest.h>

#include <string>

namespace quillark {
namespace {

struct PrintableCase {
    const char* what;
    std::string input;
    std::string printed;
};

TEST(PrintableText, EscapesEveryControlAndInvalidByteAndKeepsTheRest) {
    const PrintableCase cases[] = {
        {"Chinese and ASCII", "电信01区 a\\b", "电信01区 a\\b"},
        {"a screen clear", "\x1b[2J区", "\\e[2J区"},
        {"NUL, BEL and DEL", std::string("a\0b\a\x7f", 5), "a\\x00b\\x07\\x7f"},
        {"line breaks and tabs", "a\r\nb\tc", "a\\r\\nb\\tc"},
        {"C1 controls (CSI)",
         "\xc2\x9b"
         "31m",
         "\\u009b31m"},
        {"line and paragraph separators",
         "a\xe2\x80\xa8"
         "b\xe2\x80\xa9",
         "a\\u2028b\\u2029"},
        {"GBK bytes, not UTF-8", "\xb5\xe7\xd0\xc5", "\\xb5\\xe7\\xd0\\xc5"},
        {"a sequence cut short", "\xe7\x94", "\\xe7\\x94"},
        {"overlong and surrogate forms", "\xc0\xaf\xed\xa0\x80", "\\xc0\\xaf\\xed\\xa0\\x80"},
        {"four-byte characters", "\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"},
    };
    for (const PrintableCase& c : cases) {
        EXPECT_EQ(PrintableText::Of(c.input), c.printed) << c.what;
    }
}

}  // namespace
}  // namespace quillark
