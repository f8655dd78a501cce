// Random header lines as the transport hands them over: what is kept stays
// within its bound, a new status line starts over, and a value read back has
// no blanks around it.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "platform/http/response_headers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    quillark::ResponseHeaders headers;
    while (!input.empty()) {
        const size_t end = std::min(input.find('\n'), input.size() - 1);
        const std::string_view line = input.substr(0, end + 1);
        input.remove_prefix(end + 1);
        const auto taken = headers.Take(line);
        if (taken == quillark::ResponseHeaders::Taken::kNewResponse) {
            Check(headers.All().empty());
        }
        Check(headers.All().size() <= quillark::ResponseHeaders::kMaxBytes);
    }
    const std::string& all = headers.All();
    Check(all.empty() || all.ends_with("\r\n"));
    for (const char* name : {"Content-Type", "content-length", ""}) {
        const std::string value = headers.Value(name);
        Check(value.empty() || (value.front() != ' ' && value.front() != '\t' &&
                                value.back() != ' ' && value.back() != '\t'));
    }
    return 0;
}
