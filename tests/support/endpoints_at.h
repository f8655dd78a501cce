#pragma once

// The services of a test server at `base`, resolved as --endpoints BASE would
// be (no environment, no settings file).

#include <string>

#include "catalogue/endpoints.h"

namespace quillark::testing {

inline Endpoints EndpointsAt(const std::string& base) {
    EndpointInputs inputs;
    inputs.command_line.all = base;
    return ResolvedEndpoints::Resolve(inputs).endpoints.Value();
}

}  // namespace quillark::testing
