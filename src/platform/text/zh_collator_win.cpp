#include <windows.h>

#include "platform/text/text_codec.h"
#include "platform/text/zh_collator.h"

namespace quillark {
namespace {

// The system's collation for zh-CN: Latin before Han, Han in pinyin order,
// as a Chinese desktop lists names.
int CompareUtf16Zh(const std::u16string& a, const std::u16string& b) {
    const int result =
        CompareStringEx(L"zh-CN", 0, reinterpret_cast<const wchar_t*>(a.data()),
                        static_cast<int>(a.size()), reinterpret_cast<const wchar_t*>(b.data()),
                        static_cast<int>(b.size()), nullptr, nullptr, 0);
    switch (result) {
        case CSTR_LESS_THAN:
            return -1;
        case CSTR_GREATER_THAN:
            return 1;
        case CSTR_EQUAL:
            return 0;
        default:  // the locale is missing: code unit order still sorts
            return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
    }
}

}  // namespace

int CompareGbkZh(std::string_view a, std::string_view b) {
    return CompareUtf16Zh(TextCodec::GbkToUtf16(a), TextCodec::GbkToUtf16(b));
}

int CompareUtf8Zh(std::string_view a, std::string_view b) {
    return CompareUtf16Zh(TextCodec::Utf8ToUtf16(a), TextCodec::Utf8ToUtf16(b));
}

}  // namespace quillark
