// Random location answers the whole way a real one goes: decoded by the
// Content-Type's charset, escapes and JSON read, the result line converted
// to UTF-8 for the board. The line is never longer than the answer allows.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "catalogue/server_location_lookup.h"
#include "platform/http/http_body_text.h"
#include "platform/text/text_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const size_t end = std::min(input.find('\n'), input.size());
    const std::string_view content_type = input.substr(0, end);
    const std::string_view body = input.substr(std::min(end + 1, input.size()));
    const std::string answer = quillark::HttpBodyText::Decode(body, content_type);
    const std::string line = quillark::ServerLocationLookup::DescribeAnswer(answer);
    // Six fields of the answer and a separator: each field no longer than
    // the decoded answer, which is at most twice the body (UTF-8 to GBK never
    // grows; a GBK body is copied).
    if (line.size() > 6 * (2 * body.size() + 64) + 3) {
        std::abort();
    }
    quillark::TextCodec::GbkToUtf8(line);
    return 0;
}
