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
#include "latency/probe_plan.h"
#include "latency/worker_tracker.h"
#include "platform/net/network_probe.h"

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
// hands its probes (the plan's count, a few milliseconds apart) to the probe,
// which sends every probe of every pass from one thread; when a region's last
// probe ends, the median of its answered ones, its state picture and text
// colour are written. Each probe is reported to the observer on its own. So the threads and
// descriptors a pass uses do not grow with the rows, and overlapping passes are only more echoes in
// flight.
//
// A row whose echo cannot be sent (no address, no right, a resource limit)
// shows "..." like a silent host, and is counted with its reason in
// LastPassProblems. Each write replaces the previous one, and goes to its
// region by identity, so results stay with their region whatever order the
// list shows meanwhile.
class TestPass {
  public:
    // One ICMP echo a region per pass.
    TestPass(RegionBoard& board, RegionStatusSource& status, const NetworkProbe& probe,
             WorkerTracker& tracker, int echo_timeout_ms = NetworkProbe::kDefaultEchoTimeoutMs)
        : TestPass(board, status, probe, tracker,
                   ProbePlan{ProbeMethod::kIcmpEcho, ProbePlan::kDefaultTcpPort, 1,
                             std::chrono::milliseconds(echo_timeout_ms)}) {}
    TestPass(RegionBoard& board, RegionStatusSource& status, const NetworkProbe& probe,
             WorkerTracker& tracker, const ProbePlan& plan)
        : board_(board), status_(status), probe_(probe), tracker_(tracker), plan_(plan) {}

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
    class RegionRound;

    void MeasureRows(const std::vector<RowId>& rows, const std::shared_ptr<Tally>& tally);
    void StartProbes(RowId row, const HostResolution& resolution,
                     const std::shared_ptr<Tally>& tally);
    void ProbeEnded(RowId row, const EchoResult& result, LatencySample sample, RegionRound& round,
                    Tally& tally);
    void NotMeasured(RowId row, const std::string& reason, Tally& tally);
    void WriteResult(RowId row, std::optional<std::chrono::microseconds> rtt);
    // Tells the observer that the last region of a pass has ended.
    void PassEnded();
    // Runs `body` on a detached thread, or here when no thread can be made.
    void StartDetached(const std::function<void()>& body);

    RegionBoard& board_;
    RegionStatusSource& status_;
    const NetworkProbe& probe_;
    WorkerTracker& tracker_;
    const ProbePlan plan_;
    PassObserver* observer_ = nullptr;

    mutable std::mutex latest_mutex_;
    std::shared_ptr<Tally> latest_;
};

}  // namespace quillark
