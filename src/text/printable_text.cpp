/*
 * Copies UTF-8 text through sequence by sequence, escaping C0 controls, DEL, C1 controls, U+2028,
 * U+2029 and each byte that does not begin a well-formed sequence. SequenceLength decides each
 * sequence's length and validity, and the helpers write the escapes.
 */
#include "text/printable_text.h"

#include <cstdint>

namespace quillark {
namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

void AppendHexEscape(std::string& out, unsigned char byte) {
    out += "\\x";
    // High nibble first, so byte 0x1f is written as \x1f.
    out += kHexDigits[byte >> 4];
    out += kHexDigits[byte & 0x0f];
}

void AppendControl(std::string& out, unsigned char byte) {
    switch (byte) {
        case '\n':
            out += "\\n";
            return;
        case '\r':
            out += "\\r";
            return;
        case '\t':
            out += "\\t";
            return;
        case 0x1b:
            out += "\\e";
            return;
        default:
            AppendHexEscape(out, byte);
    }
}

// The length of the well-formed UTF-8 sequence at the start of `text` (1 to
// 4), or 0 when it is not one (overlong forms and surrogates included).
size_t SequenceLength(std::string_view text) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    // Bounds-checked, so a sequence cut short by the end of the text counts as invalid.
    const auto continuation = [&](size_t i) { return i < text.size() && (byte(i) & 0xc0) == 0x80; };
    const unsigned char lead = byte(0);
    if (lead < 0x80) {
        return 1;
    }
    // C0 and C1 as leads could only form overlong two-byte forms, so two-byte leads start at C2.
    if (lead >= 0xc2 && lead <= 0xdf) {
        return continuation(1) ? 2 : 0;
    }
    if (lead >= 0xe0 && lead <= 0xef) {
        if (!continuation(1) || !continuation(2)) {
            return 0;
        }
        // E0 with a second byte below A0 encodes below U+0800; ED with A0 or more encodes U+D800
        // to U+DFFF.
        const bool overlong = lead == 0xe0 && byte(1) < 0xa0;
        const bool surrogate = lead == 0xed && byte(1) >= 0xa0;
        return overlong || surrogate ? 0 : 3;
    }
    if (lead >= 0xf0 && lead <= 0xf4) {
        if (!continuation(1) || !continuation(2) || !continuation(3)) {
            return 0;
        }
        // F0 below 90 encodes below U+10000; F4 at 90 or more would exceed U+10FFFF.
        const bool overlong = lead == 0xf0 && byte(1) < 0x90;
        const bool too_high = lead == 0xf4 && byte(1) >= 0x90;
        return overlong || too_high ? 0 : 4;
    }
    // Lone continuation bytes and the leads C0, C1 and F5 to FF.
    return 0;
}

// Whether the sequence is a C1 control or a line or paragraph separator.
bool IsInvisibleControl(std::string_view sequence) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(sequence[i]); };
    if (sequence.size() == 2) {
        return byte(0) == 0xc2 && byte(1) < 0xa0;  // U+0080 to U+009F
    }
    return sequence.size() == 3 && byte(0) == 0xe2 && byte(1) == 0x80 &&
           (byte(2) == 0xa8 || byte(2) == 0xa9);  // U+2028, U+2029
}

}  // namespace

std::string PrintableText::Of(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    while (!utf8.empty()) {
        const size_t length = SequenceLength(utf8);
        const auto first = static_cast<unsigned char>(utf8.front());
        // Only the first byte is escaped and the next is tried as a new start: E4 B8 cut short
        // becomes \xe4 then \xb8.
        if (length == 0) {
            AppendHexEscape(out, first);
            utf8.remove_prefix(1);
            continue;
        }
        const std::string_view sequence = utf8.substr(0, length);
        if (length == 1 && (first < 0x20 || first == 0x7f)) {
            AppendControl(out, first);
        } else if (IsInvisibleControl(sequence)) {
            if (length == 2) {
                const auto value = static_cast<unsigned char>(sequence[1]);
                out += "\\u00";
                out += kHexDigits[value >> 4];
                out += kHexDigits[value & 0x0f];
            } else {
                out += sequence[2] == '\xa8' ? "\\u2028" : "\\u2029";
            }
        } else {
            out += sequence;
        }
        utf8.remove_prefix(length);
    }
    return out;
}

}  // namespace quillark
