#pragma once

#include <optional>
#include <string>
#include <vector>

#include "catalogue/endpoints.h"
#include "latency/probe_settings.h"
#include "support/result.h"

namespace quillark {

// The window program's options: where the services are, how to measure, how
// much history to keep and whether to save a screenshot and exit. The same
// for every window of the program, whatever toolkit draws it.
struct WindowOptions {
    std::string screenshot;
    std::optional<std::size_t> history_samples;
    EndpointInputs::PerService endpoints;
    ProbeSettings::Options probe;
    bool help = false;
    bool version = false;

    // A failure naming the option when one is unknown, lacks its value or
    // belongs to the headless program only.
    static Result<WindowOptions> Parse(const std::vector<std::string>& args);
    // The --help text of `program`; `headless` when it also runs as the
    // headless program with --headless.
    static std::string HelpText(const std::string& program, bool headless,
                                const ResolvedEndpoints& endpoints);
};

}  // namespace quillark
