// Random response bodies under random Content-Type values: the charset is
// chosen and the body decoded to GBK text without reading out of bounds, and
// that text converts to UTF-8 and back.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/http/http_body_text.h"
#include "platform/text/text_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The first line is the Content-Type, the rest the body.
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const size_t end = std::min(input.find('\n'), input.size());
    const std::string_view content_type = input.substr(0, end);
    const std::string_view body = input.substr(std::min(end + 1, input.size()));
    const std::string gbk = quillark::HttpBodyText::Decode(body, content_type);
    const std::string utf8 = quillark::TextCodec::GbkToUtf8(gbk);
    quillark::TextCodec::Utf8ToGbk(utf8);
    return 0;
}
