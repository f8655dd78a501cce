// Random command lines (arguments split at NUL bytes) and --serve addresses:
// parsing ends with options or an error that says why, and
// an address read is written back the same way.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "cli/headless_options.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> args;
    while (!input.empty() && args.size() < 64) {
        const size_t end = std::min(input.find('\0'), input.size());
        args.emplace_back(input.substr(0, end));
        input.remove_prefix(std::min(end + 1, input.size()));
    }
    const quillark::Result<quillark::HeadlessOptions> parsed =
        quillark::HeadlessOptions::Parse(args);
    Check(parsed.Ok() || !parsed.Reason().empty());

    for (const std::string& arg : args) {
        const quillark::Result<quillark::HeadlessOptions::ServeAddress> address =
            quillark::HeadlessOptions::ParseServeAddress(arg);
        if (!address.Ok()) {
            Check(!address.Reason().empty());
            continue;
        }
        Check(address.Value().port >= 0 && address.Value().port <= 65535);
        const quillark::Result<quillark::HeadlessOptions::ServeAddress> again =
            quillark::HeadlessOptions::ParseServeAddress(address.Value().HostAndPort());
        Check(again.Ok() && again.Value().host == address.Value().host &&
              again.Value().port == address.Value().port);
    }
    return 0;
}
