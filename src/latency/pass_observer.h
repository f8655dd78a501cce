#pragma once

#include <chrono>
#include <string>

#include "board/row_id.h"
#include "latency/latency_sample.h"

namespace quillark {

// Hears the results of the test passes as they come in, on the passes'
// threads: a session history, for one.
class PassObserver {
  public:
    virtual ~PassObserver() = default;
    // A pass has started (its status fetch is done, its workers start now).
    virtual void PassStarted() = 0;
    // A worker has written the region's advertised state into its row, before
    // its echo: a change is the user's to hear now, not when the echo ends.
    virtual void StateShown(RowId /*row*/, const std::string& /*state*/,
                            std::chrono::system_clock::time_point /*time*/) {}
    // A worker's echo for the region in `row` has ended.
    virtual void Measured(RowId row, const LatencySample& sample) = 0;
};

}  // namespace quillark
