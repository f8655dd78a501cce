#pragma once

#include <chrono>
#include <string>

#include "board/row_id.h"
#include "latency/latency_sample.h"

namespace quillark {

// Hears the results of the test passes as they come in, on the passes'
// and the probe's threads: a session history, for one.
class PassObserver {
  public:
    virtual ~PassObserver() = default;
    // A pass has started (its status fetch is done, its rows are measured now).
    virtual void PassStarted() = 0;
    // A pass has written the region's advertised state into its row, before
    // its echo: a change is the user's to hear now, not when the echo ends.
    virtual void StateShown(RowId /*row*/, const std::string& /*state*/,
                            std::chrono::system_clock::time_point /*time*/) {}
    // An echo to the region in `row` has just been sent.
    virtual void EchoSent(RowId /*row*/) {}
    // An echo to the region in `row` has ended, answered or not, or could
    // not be sent at all (`sample.sent` false, with no EchoSent before).
    virtual void Measured(RowId row, const LatencySample& sample) = 0;
    // Every region of a pass has ended (a pass over no region ends at once).
    // Passes may overlap, so one that started earlier may end later.
    virtual void PassEnded(std::chrono::system_clock::time_point /*time*/) {}
};

}  // namespace quillark
