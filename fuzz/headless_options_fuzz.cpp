// Random command lines (arguments split at NUL bytes) and --serve addresses:
// parsing ends with options or an error, never both and never neither, and
// an address read is written back the same way.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "cli/headless_options.h"

namespace {

void Check(bool ok) {
    if (!ok) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> args;
    while (!input.empty() && args.size() < 64) {
        const size_t end = std::min(input.find('\0'), input.size());
        args.emplace_back(input.substr(0, end));
        input.remove_prefix(std::min(end + 1, input.size()));
    }
    quillark::HeadlessOptions options;
    std::string error;
    const bool parsed = quillark::HeadlessOptions::Parse(args, options, error);
    Check(parsed == error.empty());

    for (const std::string& arg : args) {
        quillark::HeadlessOptions::ServeAddress address;
        std::string address_error;
        if (!quillark::HeadlessOptions::ParseServeAddress(arg, address, address_error)) {
            Check(!address_error.empty());
            continue;
        }
        Check(address.port >= 0 && address.port <= 65535);
        quillark::HeadlessOptions::ServeAddress again;
        Check(quillark::HeadlessOptions::ParseServeAddress(address.HostAndPort(), again,
                                                           address_error));
        Check(again.host == address.host && again.port == address.port);
    }
    return 0;
}
