#pragma once

#include <string>

namespace quillark {

// The regions of the latest test pass that could not be measured at all (no
// address, no socket, no right, a resource limit), as opposed to those whose
// echo went out and got no answer.
struct PassProblems {
    int regions = 0;       // rows the pass started with
    int not_measured = 0;  // rows whose echo could not be sent
    int ended = 0;         // rows that have ended either way
    // The first region that could not be measured: its name and why.
    std::string first_region;
    std::string first_reason;

    bool Finished() const { return ended == regions; }
    bool NothingMeasured() const { return regions > 0 && not_measured == regions; }
};

}  // namespace quillark
