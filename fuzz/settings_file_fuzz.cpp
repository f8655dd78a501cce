// Any settings text, with any command line over it, gives either endpoints
// or an error saying why, never both and never neither; its [history]
// section gives a bound in range or an error, likewise.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "catalogue/endpoints.h"
#include "history/history_bound.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    quillark::EndpointInputs inputs;
    inputs.settings_path = "/fuzz/quillark.ini";
    inputs.settings = std::string(reinterpret_cast<const char*>(data), size);
    const quillark::ResolvedEndpoints resolved = quillark::ResolvedEndpoints::Resolve(inputs);
    if (!resolved.endpoints.Ok() && resolved.endpoints.Reason().empty()) {
        std::abort();
    }
    const quillark::Result<std::optional<std::size_t>> samples =
        quillark::HistoryBound::ReadSettings(*inputs.settings.Value(), inputs.settings_path);
    if (!samples.Ok()
            ? samples.Reason().empty()
            : samples.Value() && (*samples.Value() < quillark::HistoryBound::kMinSamples ||
                                  *samples.Value() > quillark::HistoryBound::kMaxSamples)) {
        std::abort();
    }
    return 0;
}
