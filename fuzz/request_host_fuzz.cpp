// Random URLs through the request object's host reading. The host is always
// a run of the URL with no "/" or ":" in it, and for ASCII text it is what
// the pattern "(http(s)?://)?([^/:]+)" finds first, letter case aside.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "http/http_request.h"
#include "regex/lite_pattern.h"

namespace {

bool IsPlainAscii(std::string_view text) {
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte == 0 || byte >= 0x80) {
            return false;
        }
    }
    return true;
}

std::string PatternHost(std::string_view url) {
    quillark::LitePattern pattern;
    pattern.Create("(http(s)?://)?([^/:]+)", /*ignore_case=*/true, /*multiline=*/true,
                   /*global=*/false);
    if (pattern.Execute(url) < 1) {
        return {};
    }
    return pattern.SubMatchText(1, 3);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view url(reinterpret_cast<const char*>(data), size);
    const std::string host = quillark::HttpRequest::HostFromUrl(url);
    if (host.find_first_of("/:") != std::string::npos || url.find(host) == std::string::npos) {
        std::abort();
    }
    if (IsPlainAscii(url) && host != PatternHost(url)) {
        std::abort();
    }
    return 0;
}
