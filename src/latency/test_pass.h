#pragma once

#include <functional>
#include <string>

#include "board/region_board.h"
#include "latency/pass_observer.h"
#include "latency/worker_tracker.h"
#include "platform/network_probe.h"

namespace quillark {

// What a test pass needs to know about the region states.
class RegionStatusSource {
  public:
    virtual ~RegionStatusSource() = default;
    // Refreshes the states; the pass starts its workers when this gives true.
    virtual bool FetchRegionStatus() = 0;
    // The state label of a region, by its region name (both UTF-8).
    virtual std::string LookupRegionStatus(const std::string& region_name) const = 0;
};

// Measures every region of the board at once: one worker thread per region,
// detached. Each worker resolves its region's host and writes the address,
// "Scaning..." and the region's state, sends one echo, and writes the
// latency (with its picture) and then the row's colour.
//
// Passes may overlap; each write replaces the previous one. A worker writes
// to its region by identity, so its results stay with its region whatever
// order the list shows meanwhile.
class TestPass {
  public:
    TestPass(RegionBoard& board, RegionStatusSource& status, const NetworkProbe& probe,
             WorkerTracker& tracker, int echo_timeout_ms = NetworkProbe::kDefaultEchoTimeoutMs)
        : board_(board),
          status_(status),
          probe_(probe),
          tracker_(tracker),
          echo_timeout_ms_(echo_timeout_ms) {}

    // Clears the row colours and refreshes the region states on the calling
    // thread, then starts the workers and returns.
    void StartTestPass();

    // Every pass and every echo is reported to `observer` from now on (it must
    // outlive the passes' threads); null reports nothing.
    void SetObserver(PassObserver* observer) { observer_ = observer; }

  private:
    void PingWorker(RowId row);
    // Starts a detached thread running `body`; a thread that cannot be made
    // is skipped, as the pass has no one to report it to.
    void StartDetached(std::function<void()> body);

    RegionBoard& board_;
    RegionStatusSource& status_;
    const NetworkProbe& probe_;
    WorkerTracker& tracker_;
    int echo_timeout_ms_;
    PassObserver* observer_ = nullptr;
};

}  // namespace quillark
