#include "platform/http/http_body_text.h"

#include <algorithm>

#include "platform/http/http_text.h"
#include "platform/text/text_codec.h"
#include "text/ascii.h"

namespace quillark {
namespace {

// The charset parameter of a Content-Type value, lower-cased; empty when none.
std::string CharsetOf(std::string_view content_type) {
    const std::string lowered = ascii::Lower(content_type);
    const size_t at = lowered.find("charset=");
    if (at == std::string::npos) {
        return {};
    }
    std::string_view value = std::string_view(lowered).substr(at + 8);
    value = value.substr(0, value.find(';'));
    value = ascii::Trim(value);
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
        value = value.substr(1, value.size() - 2);
    }
    return std::string(value);
}

bool IsGbkFamily(const std::string& charset) {
    return charset == "gb2312" || charset == "gbk" || charset == "x-gbk" || charset == "cp936" ||
           charset == "gb_2312-80" || charset == "windows-936";
}

// Servers that say gb2312 mean the wider code page that contains it.
const char* ConverterNameFor(const std::string& charset) {
    return IsGbkFamily(charset) ? "windows-936-2000" : charset.c_str();
}

bool IsAscii(std::string_view text) {
    return std::none_of(text.begin(), text.end(),
                        [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

}  // namespace

std::string HttpBodyText::Decode(std::string_view body, std::string_view content_type) {
    const std::string charset = CharsetOf(content_type);
    const bool utf8 = charset.empty() || charset == "utf-8" || charset == "utf8";
    if (utf8 && body.starts_with("\xEF\xBB\xBF")) {
        body.remove_prefix(3);
    }
    // ASCII reads the same in UTF-8 and in GBK: most answers (JSON with
    // escapes, scripts) need no conversion at all.
    if ((utf8 || IsGbkFamily(charset)) && IsAscii(body)) {
        return std::string(body);
    }
    if (utf8) {
        return TextCodec::Utf8ToGbk(body);
    }
    // An unknown charset is read as UTF-8, the web's default.
    const Result<std::u16string> decoded =
        TextCodec::DecodeCharset(body, ConverterNameFor(charset));
    return decoded.Ok() ? TextCodec::Utf16ToGbk(decoded.Value()) : TextCodec::Utf8ToGbk(body);
}

}  // namespace quillark
