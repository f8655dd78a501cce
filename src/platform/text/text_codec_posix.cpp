/*
 * Converts text between GBK, UTF-8, UTF-16 and named charsets with ICU. GBK conversions use one
 * converter per thread, opened lazily and reset before each use. Named charsets and the GBK prefix
 * open a fresh converter on each call. UTF-8 and UTF-16 convert directly with ICU string
 * functions. An ICU failure yields empty text rather than an error, except for a charset that
 * cannot be opened.
 */
#include <unicode/ucnv.h>
#include <unicode/ustring.h>

#include <memory>

#include "platform/text/text_codec.h"

namespace quillark {
namespace {

struct ConverterCloser {
    void operator()(UConverter* converter) const { ucnv_close(converter); }
};
using ConverterPtr = std::unique_ptr<UConverter, ConverterCloser>;

ConverterPtr OpenConverter(const char* name) {
    UErrorCode status = U_ZERO_ERROR;
    ConverterPtr converter(ucnv_open(name, &status));
    // Aliases such as "windows-936" report U_AMBIGUOUS_ALIAS_WARNING: that is success.
    if (U_FAILURE(status)) {
        return nullptr;
    }
    return converter;
}

// Converters are not thread-safe, and opening one costs more than a short
// conversion, so each thread keeps its own GBK converter.
UConverter* ThreadGbkConverter() {
    // The lambda runs once per thread. If opening fails, that thread keeps a null converter, and
    // its GBK conversions return empty text.
    thread_local ConverterPtr converter = [] {
        ConverterPtr opened = OpenConverter("windows-936-2000");
        if (opened) {
            UErrorCode status = U_ZERO_ERROR;
            // This makes characters with no GBK form come out as '?'.
            ucnv_setSubstChars(opened.get(), "?", 1, &status);
        }
        return opened;
    }();
    return converter.get();
}

std::u16string Decode(UConverter* converter, std::string_view bytes) {
    std::u16string out;
    if (bytes.empty() || converter == nullptr) {
        return out;
    }
    // A byte never yields more than one UTF-16 unit in the code pages we read,
    // so one unit per byte is enough; a converter that needs more (a charset
    // with surrogate pairs) gets a larger buffer and starts again.
    for (size_t capacity = bytes.size() + 4;; capacity *= 2) {
        // The reset drops state left from an earlier conversion or an overflowed attempt, so each
        // try starts clean.
        ucnv_resetToUnicode(converter);
        out.resize(capacity);
        UChar* target = out.data();
        const char* source = bytes.data();
        UErrorCode status = U_ZERO_ERROR;
        ucnv_toUnicode(converter, &target, out.data() + out.size(), &source,
                       bytes.data() + bytes.size(), nullptr, true, &status);
        // With 10 input bytes, the first try has 14 units and the next 28.
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            continue;
        }
        if (U_FAILURE(status)) {
            return {};
        }
        // target has advanced past the last unit written, so this trims the unused tail.
        out.resize(static_cast<size_t>(target - out.data()));
        return out;
    }
}

std::string Encode(UConverter* converter, std::u16string_view text) {
    std::string out;
    if (text.empty() || converter == nullptr) {
        return out;
    }
    ucnv_resetFromUnicode(converter);
    // Each UTF-16 unit needs at most the converter's maximum bytes per character; the +4 covers
    // bytes flushed at the end.
    out.resize(text.size() * static_cast<size_t>(ucnv_getMaxCharSize(converter)) + 4);
    char* target = out.data();
    const UChar* source = text.data();
    UErrorCode status = U_ZERO_ERROR;
    ucnv_fromUnicode(converter, &target, out.data() + out.size(), &source,
                     text.data() + text.size(), nullptr, true, &status);
    if (U_FAILURE(status)) {
        return {};
    }
    out.resize(static_cast<size_t>(target - out.data()));
    // This can be reached with a null converter, an ICU failure or a successful conversion.
    return out;
}

}  // namespace

std::u16string TextCodec::GbkToUtf16(std::string_view gbk) {
    return Decode(ThreadGbkConverter(), gbk);
}

std::string TextCodec::Utf16ToGbk(std::u16string_view utf16) {
    return Encode(ThreadGbkConverter(), utf16);
}

std::string TextCodec::GbkToUtf8(std::string_view gbk) {
    return Utf16ToUtf8(GbkToUtf16(gbk));
}

std::string TextCodec::Utf8ToGbk(std::string_view utf8) {
    return Utf16ToGbk(Utf8ToUtf16(utf8));
}

std::string TextCodec::Utf16ToGbkPrefix(std::u16string_view utf16) {
    // Everything from the first NUL onward is dropped before converting.
    utf16 = utf16.substr(0, utf16.find(u'\0'));
    // A private converter is used so the STOP callback set below does not change the shared
    // per-thread converter, which must keep substituting '?'.
    ConverterPtr converter = OpenConverter("windows-936-2000");
    std::string out;
    if (!converter || utf16.empty()) {
        return out;
    }
    UErrorCode status = U_ZERO_ERROR;
    ucnv_setFromUCallBack(converter.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr,
                          &status);
    // The buffer allows two bytes per UTF-16 unit plus two.
    out.resize(utf16.size() * 2 + 2);
    char* target = out.data();
    const UChar* source = utf16.data();
    status = U_ZERO_ERROR;
    // On an unmappable character or a lone surrogate the converter stops with
    // an error; what it wrote before that is the prefix we want.
    ucnv_fromUnicode(converter.get(), &target, out.data() + out.size(), &source,
                     utf16.data() + utf16.size(), nullptr, true, &status);
    // Whatever error stopped the conversion, target still marks the end of what was written.
    out.resize(static_cast<size_t>(target - out.data()));
    return out;
}

Result<std::u16string> TextCodec::DecodeCharset(std::string_view bytes, const char* charset) {
    ConverterPtr converter = OpenConverter(charset);
    if (!converter) {
        // A null charset name is printed as empty quotes.
        return Fail("unknown charset \"" + std::string(charset == nullptr ? "" : charset) + "\"");
    }
    return Decode(converter.get(), bytes);
}

std::u16string TextCodec::Utf8ToUtf16(std::string_view utf8) {
    // One UTF-16 unit per UTF-8 byte is always enough. A 4-byte sequence yields two units, and a
    // 1-byte sequence yields one.
    std::u16string out(utf8.size(), u'\0');
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8WithSub(out.data(), static_cast<int32_t>(out.size()), &length, utf8.data(),
                         static_cast<int32_t>(utf8.size()), 0xFFFD, nullptr, &status);
    if (U_FAILURE(status)) {
        return {};
    }
    out.resize(static_cast<size_t>(length));
    return out;
}

std::string TextCodec::Utf16ToUtf8(std::u16string_view utf16) {
    // Three bytes per UTF-16 unit is always enough. A BMP unit needs at most 3, and a surrogate
    // pair of two units needs 4.
    std::string out(utf16.size() * 3, '\0');
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    // Lone surrogates become U+FFFD instead of failing the whole conversion.
    u_strToUTF8WithSub(out.data(), static_cast<int32_t>(out.size()), &length, utf16.data(),
                       static_cast<int32_t>(utf16.size()), 0xFFFD, nullptr, &status);
    if (U_FAILURE(status)) {
        return {};
    }
    out.resize(static_cast<size_t>(length));
    return out;
}

}  // namespace quillark
