// Any settings text, with any command line over it, gives either endpoints
// or an error saying why, never both and never neither.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "catalogue/endpoints.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    quillark::EndpointInputs inputs;
    inputs.settings_path = "/fuzz/quillark.ini";
    inputs.settings = std::string(reinterpret_cast<const char*>(data), size);
    const quillark::ResolvedEndpoints resolved = quillark::ResolvedEndpoints::Resolve(inputs);
    if (resolved.endpoints.has_value() == !resolved.error.empty()) {
        std::abort();
    }
    return 0;
}
