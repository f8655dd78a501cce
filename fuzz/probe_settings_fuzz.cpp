// Any settings text gives probe settings within their ranges or an error
// naming where it went wrong, never both and never neither; each line of it
// given as the value of every probe option does the same.
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "latency/probe_settings.h"

namespace {

void CheckRanges(const quillark::ProbeSettings& settings) {
    if (settings.tcp_port() < 1 || settings.count() < 1 ||
        settings.count() > quillark::ProbePlan::kMaxCount ||
        settings.timeout() < std::chrono::milliseconds(1) ||
        settings.timeout() > std::chrono::hours(1)) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    quillark::ProbeSettings settings;
    const quillark::Result<void> read = settings.ReadSettings(text, "/fuzz/quillark.ini");
    if (!read.Ok() && read.Reason().rfind("/fuzz/quillark.ini", 0) != 0) {
        std::abort();
    }
    CheckRanges(settings);
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        for (const char* option : {"--probe", "--tcp-port", "--count", "--timeout"}) {
            quillark::ProbeSettings one;
            const quillark::Result<void> taken = one.SetOption(option, line);
            if (!taken.Ok() && taken.Reason().rfind(option, 0) != 0) {
                std::abort();
            }
            CheckRanges(one);
        }
    }
    return 0;
}
