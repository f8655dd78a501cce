// Random packets as either socket kind reads them: the parser never reads
// out of bounds, and what it accepts is an echo reply whose tag it reports
// as written.
#include <cstdint>
#include <cstdlib>
#include <optional>

#include "platform/net/echo_reply.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    for (const bool with_ip_header : {false, true}) {
        const std::optional<quillark::EchoReply> reply =
            quillark::EchoReply::Parse(data, size, with_ip_header);
        if (!reply) {
            continue;
        }
        const size_t offset = with_ip_header ? static_cast<size_t>(data[0] & 0x0F) * 4 : 0;
        if (offset + 8 > size || data[offset] != 0 || data[offset + 1] != 0 ||
            reply->identifier != (data[offset + 4] << 8 | data[offset + 5]) ||
            reply->sequence != (data[offset + 6] << 8 | data[offset + 7])) {
            std::abort();
        }
    }
    return 0;
}
