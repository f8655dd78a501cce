#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "board/region_board.h"
#include "latency/pass_observer.h"
#include "latency/pass_problems.h"
#include "latency/worker_tracker.h"
#include "platform/network_probe.h"

namespace quillark {

// What a test pass needs to know about the region states.
class RegionStatusSource {
  public:
    virtual ~RegionStatusSource() = default;
    // Refreshes the states; the pass measures the rows when this gives true.
    virtual bool FetchRegionStatus() = 0;
    // The state label of a region, by its region name (both UTF-8).
    virtual std::string LookupRegionStatus(const std::string& region_name) const = 0;
};

// Measures every region of the board at once. One short-lived thread per
// pass resolves the hosts (a bounded number at a time) and, as each
// resolves, writes the region's address, "Scaning..." and its state and
// hands its echo to the probe, which sends every echo of every pass from one
// thread; as each echo ends, its latency, state picture and text colour are
// written. So the threads and descriptors a pass uses do not grow with the
// rows, and overlapping passes are only more echoes in flight.
//
// A row whose echo cannot be sent (no address, no right, a resource limit)
// shows "..." like a silent host, and is counted with its reason in
// LastPassProblems. Each write replaces the previous one, and goes to its
// region by identity, so results stay with their region whatever order the
// list shows meanwhile.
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
    // thread, then starts the pass's thread and returns.
    void StartTestPass();

    // Every pass and every echo is reported to `observer` from now on (it must
    // outlive the passes); null reports nothing.
    void SetObserver(PassObserver* observer) { observer_ = observer; }

    // The latest pass's rows that could not be measured, so far.
    PassProblems LastPassProblems() const;

  private:
    class Tally;

    void MeasureRows(const std::vector<RowId>& rows, const std::shared_ptr<Tally>& tally);
    void StartEcho(RowId row, const HostResolution& resolution,
                   const std::shared_ptr<Tally>& tally);
    void NotMeasured(RowId row, const LatencySample& sample, const std::string& reason,
                     Tally& tally);
    void WriteResult(RowId row, std::optional<std::chrono::microseconds> rtt);
    // Tells the observer that the last region of a pass has ended.
    void PassEnded();
    // Runs `body` on a detached thread, or here when no thread can be made.
    void StartDetached(const std::function<void()>& body);

    RegionBoard& board_;
    RegionStatusSource& status_;
    const NetworkProbe& probe_;
    WorkerTracker& tracker_;
    int echo_timeout_ms_;
    PassObserver* observer_ = nullptr;

    mutable std::mutex latest_mutex_;
    std::shared_ptr<Tally> latest_;
};

}  // namespace quillark
