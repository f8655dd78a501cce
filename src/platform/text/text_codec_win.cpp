/*
 * Converts text between GBK, UTF-8, UTF-16 and named charsets through the system's
 * MultiByteToWideChar and WideCharToMultiByte, each conversion first asking for the output length
 * and then filling a buffer of that size. GBK decoding tries one strict call over the whole text
 * and only falls back to character-by-character decoding, with U+FFFD for bad bytes, when that
 * fails. GBK encoding works the same way: one call over the whole text, redone per character only
 * when the system reports a substitution, so that each missing character becomes exactly one '?'.
 * Charset names are looked up in a fixed table without regard to case.
 */
#include <windows.h>

#include <algorithm>
#include <cctype>
#include <optional>
#include <string>

#include "platform/text/text_codec.h"

namespace quillark {
namespace {

constexpr UINT kGbkCodePage = 936;
constexpr char16_t kReplacement = u'\uFFFD';

// Charset names as they appear in HTTP headers and HTML, and their code pages.
struct NamedCodePage {
    const char* name;
    UINT code_page;
};
constexpr NamedCodePage kCodePages[] = {
    {"utf-8", CP_UTF8},
    {"utf8", CP_UTF8},
    {"gbk", 936},
    {"gb2312", 936},
    {"cp936", 936},
    {"windows-936", 936},
    {"windows-936-2000", 936},
    {"x-gbk", 936},
    {"gb18030", 54936},
    {"big5", 950},
    {"iso-8859-1", 28591},
    {"latin1", 28591},
    {"us-ascii", 20127},
    {"ascii", 20127},
    {"windows-1252", 1252},
    {"utf-16le", 1200},
    {"utf-16be", 1201},
    {"shift_jis", 932},
};

// A null charset is looked up as an empty name, which matches no table entry, so the result is
// nullopt; the match is exact after lowercasing, so "UTF-8" finds CP_UTF8 but " utf-8" finds
// nothing.
std::optional<UINT> CodePageOf(const char* charset) {
    std::string name(charset == nullptr ? "" : charset);
    // The cast to unsigned char keeps std::tolower defined for bytes above 0x7F.
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const NamedCodePage& known : kCodePages) {
        if (name == known.name) {
            return known.code_page;
        }
    }
    return std::nullopt;
}

// The whole text in one call; nothing when a byte sequence is invalid.
std::optional<std::u16string> DecodeStrict(UINT code_page, std::string_view bytes) {
    // With a null buffer the call returns the length needed; MB_ERR_INVALID_CHARS makes it return
    // 0 on any invalid sequence instead of substituting.
    const int length = MultiByteToWideChar(code_page, MB_ERR_INVALID_CHARS, bytes.data(),
                                           static_cast<int>(bytes.size()), nullptr, 0);
    // Empty input also gives 0 here, so an empty text yields nullopt, not an empty string.
    if (length <= 0) {
        return std::nullopt;
    }
    std::u16string out(static_cast<std::size_t>(length), u'\0');
    // The length was measured on the same bytes, so the fill call's return value is not checked.
    MultiByteToWideChar(code_page, MB_ERR_INVALID_CHARS, bytes.data(),
                        static_cast<int>(bytes.size()), reinterpret_cast<wchar_t*>(out.data()),
                        length);
    return out;
}

// A text with invalid sequences, one character at a time (one byte, else a
// lead byte and its trail): an invalid byte becomes U+FFFD, as ICU makes it,
// where the system would give '?' or a best guess.
std::u16string DecodeGbkByCharacter(std::string_view gbk) {
    std::u16string out;
    // Only a capacity hint; the loop appends one or more units per step.
    out.reserve(gbk.size());
    for (std::size_t at = 0; at < gbk.size();) {
        // A byte that decodes alone (such as ASCII) is taken as one character; a lead byte alone
        // fails the strict call and falls through to the pair test.
        if (const auto one = DecodeStrict(kGbkCodePage, gbk.substr(at, 1)); one && !one->empty()) {
            out += *one;
            at += 1;
        } else if (const auto two = at + 1 < gbk.size()
                                        ? DecodeStrict(kGbkCodePage, gbk.substr(at, 2))
                                        : std::nullopt;
                   two && two->size() == 1) {
            // Two bytes are accepted only when they decode to exactly one unit, i.e. a lead byte
            // with a valid trail.
            out += *two;
            at += 2;
        } else {
            // Advancing by one byte only lets the following byte be tried as a fresh start; a lone
            // lead byte at the very end gets no pair test and becomes U+FFFD.
            out += kReplacement;
            at += 1;
        }
    }
    return out;
}

// Two for a pair of surrogates, else one.
std::size_t CharacterUnits(std::u16string_view text, std::size_t at) {
    // A high surrogate followed by a low one makes two units; a lone surrogate of either kind
    // counts as one.
    const bool pair = at + 1 < text.size() && text[at] >= 0xD800 && text[at] <= 0xDBFF &&
                      text[at + 1] >= 0xDC00 && text[at + 1] <= 0xDFFF;
    return pair ? 2 : 1;
}

std::string Encode(UINT code_page, std::u16string_view text, DWORD flags, const char* substitute,
                   BOOL* substituted) {
    const auto* wide = reinterpret_cast<const wchar_t*>(text.data());
    // The substitute and the flag go to both calls; for CP_UTF8 the system requires both to be
    // null, as Utf16ToUtf8 passes them.
    const int length = WideCharToMultiByte(code_page, flags, wide, static_cast<int>(text.size()),
                                           nullptr, 0, substitute, substituted);
    // Empty input and a failed call both yield an empty string.
    if (length <= 0) {
        return {};
    }
    std::string out(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(code_page, flags, wide, static_cast<int>(text.size()), out.data(), length,
                        substitute, substituted);
    return out;
}

}  // namespace

std::u16string TextCodec::GbkToUtf16(std::string_view gbk) {
    // DecodeStrict gives nullopt for empty input, so empty text returns here rather than going
    // through the fallback.
    if (gbk.empty()) {
        return {};
    }
    if (std::optional<std::u16string> whole = DecodeStrict(kGbkCodePage, gbk)) {
        return *whole;
    }
    return DecodeGbkByCharacter(gbk);
}

// No best-fit mapping: a character GBK lacks becomes one '?', never a
// look-alike, and a pair of surrogates one '?' too (the system writes two).
std::string TextCodec::Utf16ToGbk(std::u16string_view utf16) {
    BOOL substituted = FALSE;
    std::string whole = Encode(kGbkCodePage, utf16, WC_NO_BEST_FIT_CHARS, "?", &substituted);
    // When nothing was substituted the whole-text result is final and the per-character pass is
    // skipped.
    if (!substituted) {
        return whole;
    }
    std::string out;
    for (std::size_t at = 0; at < utf16.size();) {
        const std::size_t units = CharacterUnits(utf16, at);
        BOOL lacking = FALSE;
        const std::string bytes =
            Encode(kGbkCodePage, utf16.substr(at, units), WC_NO_BEST_FIT_CHARS, "?", &lacking);
        // An empty encoding of a character also becomes '?', so each character always adds at
        // least one byte; e.g. "A" followed by a surrogate pair gives "A?".
        out += lacking || bytes.empty() ? std::string("?") : bytes;
        at += units;
    }
    return out;
}

std::string TextCodec::GbkToUtf8(std::string_view gbk) {
    return Utf16ToUtf8(GbkToUtf16(gbk));
}

std::string TextCodec::Utf8ToGbk(std::string_view utf8) {
    return Utf16ToGbk(Utf8ToUtf16(utf8));
}

std::string TextCodec::Utf16ToGbkPrefix(std::u16string_view utf16) {
    // Stops at the first NUL, so u"ab\0cd" is handled as u"ab".
    utf16 = utf16.substr(0, utf16.find(u'\0'));
    std::string out;
    for (std::size_t at = 0; at < utf16.size();) {
        const std::size_t units = CharacterUnits(utf16, at);
        BOOL substituted = FALSE;
        const std::string bytes =
            Encode(kGbkCodePage, utf16.substr(at, units), WC_NO_BEST_FIT_CHARS, "?", &substituted);
        // Encoding stops at the first character GBK lacks, so the result is the longest prefix
        // that encodes whole.
        if (substituted || bytes.empty()) {
            break;
        }
        out += bytes;
        at += units;
    }
    return out;
}

Result<std::u16string> TextCodec::DecodeCharset(std::string_view bytes, const char* charset) {
    const std::optional<UINT> code_page = CodePageOf(charset);
    if (!code_page) {
        // The unknown name is quoted in the reason; a null charset is quoted as empty.
        return Fail("unknown charset \"" + std::string(charset == nullptr ? "" : charset) + "\"");
    }
    std::u16string out;
    // UTF-16 is assembled from byte pairs by hand; for 1200 (little-endian) the bytes 0x41 0x00
    // give u'A', and an odd final byte is ignored.
    if (*code_page == 1200 || *code_page == 1201) {
        for (std::size_t at = 0; at + 1 < bytes.size(); at += 2) {
            const auto first = static_cast<unsigned char>(bytes[at]);
            const auto second = static_cast<unsigned char>(bytes[at + 1]);
            out += static_cast<char16_t>(*code_page == 1200 ? first | (second << 8)
                                                            : (first << 8) | second);
        }
        return out;
    }
    if (*code_page == kGbkCodePage) {
        // GBK goes through GbkToUtf16 so that invalid bytes become U+FFFD in the same way.
        return GbkToUtf16(bytes);
    }
    if (bytes.empty()) {
        return out;
    }
    // Flags of 0: invalid sequences are replaced by the system instead of failing the call; a
    // failing call gives 0, and the max below turns that into an empty result.
    const int length = MultiByteToWideChar(*code_page, 0, bytes.data(),
                                           static_cast<int>(bytes.size()), nullptr, 0);
    out.resize(static_cast<std::size_t>(std::max(length, 0)));
    MultiByteToWideChar(*code_page, 0, bytes.data(), static_cast<int>(bytes.size()),
                        reinterpret_cast<wchar_t*>(out.data()), length);
    return out;
}

// Invalid UTF-8 becomes U+FFFD (the system's own behaviour since Vista).
std::u16string TextCodec::Utf8ToUtf16(std::string_view utf8) {
    if (utf8.empty()) {
        return {};
    }
    const int length =
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::u16string out(static_cast<std::size_t>(std::max(length, 0)), u'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()),
                        reinterpret_cast<wchar_t*>(out.data()), length);
    return out;
}

std::string TextCodec::Utf16ToUtf8(std::u16string_view utf16) {
    // Flags, substitute and flag are 0 and null, as the system requires for CP_UTF8.
    return Encode(CP_UTF8, utf16, 0, nullptr, nullptr);
}

}  // namespace quillark
