#include <windows.h>

#include "platform/sys/terminal_width.h"
#include "platform/text/text_codec.h"

namespace quillark {

// The system's character types stand in for the East Asian width property:
// ideographs, kana and full-width forms take two columns, non-spacing marks
// none, everything else one.
int TerminalWidth(std::string_view utf8) {
    const std::u16string text = TextCodec::Utf8ToUtf16(utf8);
    int width = 0;
    for (std::size_t at = 0; at < text.size(); ++at) {
        const bool pair = at + 1 < text.size() && text[at] >= 0xD800 && text[at] <= 0xDBFF &&
                          text[at + 1] >= 0xDC00 && text[at + 1] <= 0xDFFF;
        WORD types[2] = {};
        GetStringTypeW(CT_CTYPE3, reinterpret_cast<const wchar_t*>(&text[at]), pair ? 2 : 1, types);
        if ((types[0] & C3_NONSPACING) != 0 && (types[0] & C3_ALPHA) == 0) {
            at += pair ? 1 : 0;
            continue;
        }
        const bool wide =
            (types[0] & (C3_FULLWIDTH | C3_IDEOGRAPH)) != 0 ||
            ((types[0] & (C3_HIRAGANA | C3_KATAKANA)) != 0 && (types[0] & C3_HALFWIDTH) == 0) ||
            pair;  // outside the BMP: emoji and rare ideographs
        width += wide ? 2 : 1;
        at += pair ? 1 : 0;
    }
    return width;
}

}  // namespace quillark
