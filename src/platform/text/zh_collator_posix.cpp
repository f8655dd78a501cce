/*
 * Orders texts for Chinese users with ICU's "zh" collator, reordered so that Latin script sorts
 * before Han. GBK and UTF-8 inputs are both converted to UTF-16 first and compared by the same
 * function. Each thread opens its own collator on first use; when opening or reordering fails, the
 * comparison falls back to plain UTF-16 code-unit order.
 */
#include "platform/text/zh_collator.h"

#include <unicode/ucol.h>
#include <unicode/uscript.h>

#include <memory>

#include "platform/text/text_codec.h"

namespace quillark {
namespace {

struct CollatorCloser {
    void operator()(UCollator* collator) const { ucol_close(collator); }
};

UCollator* ThreadCollator() {
    // thread_local gives each thread its own collator, opened on that thread's first call and
    // closed by CollatorCloser when the thread ends.
    thread_local std::unique_ptr<UCollator, CollatorCloser> collator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<UCollator, CollatorCloser> opened(ucol_open("zh", &status));
        // A null collator is kept on failure, which selects the code-unit fallback.
        if (U_FAILURE(status)) {
            opened.reset();
            return opened;
        }
        // ICU's Chinese tailoring puts Han before Latin; a Chinese desktop
        // lists Latin names first, then Chinese ones in pinyin order.
        const int32_t latin_first[] = {USCRIPT_LATIN, USCRIPT_HAN};
        // A failed reorder discards the collator too, so a comparison is never made with the
        // unreordered "zh" order.
        ucol_setReorderCodes(opened.get(), latin_first, 2, &status);
        if (U_FAILURE(status)) {
            opened.reset();
        }
        return opened;
    }();
    return collator.get();
}

int CompareUtf16Zh(const std::u16string& wide_a, const std::u16string& wide_b) {
    UCollator* collator = ThreadCollator();
    if (collator == nullptr) {
        // The fallback maps the comparison onto -1, 0 or 1, matching the collator branch.
        return wide_a.compare(wide_b) < 0 ? -1 : (wide_a == wide_b ? 0 : 1);
    }
    switch (ucol_strcoll(collator, wide_a.data(), static_cast<int32_t>(wide_a.size()),
                         wide_b.data(), static_cast<int32_t>(wide_b.size()))) {
        case UCOL_LESS:
            return -1;
        case UCOL_GREATER:
            return 1;
        // UCOL_EQUAL lands here.
        default:
            return 0;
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
