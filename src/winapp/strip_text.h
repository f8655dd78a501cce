#pragma once

#include <string>

#include "program/program_status.h"

namespace quillark {

// What the strip under the server list says (UTF-8): what the program is
// doing and, marked as a problem, what went wrong (with the failing address)
// and what to do about it.
struct StripText {
    std::string text;
    bool problem = false;

    static StripText Of(const ProgramStatus& status);
    // The words for a phase, with the probe in use while a pass runs; when
    // idle, the probe and why when it is a TCP connect.
    static std::string PhaseText(const ProgramStatus& status);
};

}  // namespace quillark
