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
#include "latency/resolution_queue.h"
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

// Measures every region of the board at once. The thread that runs a pass
// resolves the hosts (a bounded number at a time) and, as each
// resolves, writes the region's address, "Scaning..." and its state and
// hands its probes (the plan's count, a few milliseconds apart) to the probe,
// which sends every probe of every pass from its own thread; when a region's last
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
class MeasurementPass {
  public:
    // One ICMP echo a region per pass.
    MeasurementPass(RegionBoard& board, RegionStatusSource& status, const NetworkProbe& probe,
                    WorkerTracker& tracker,
                    int echo_timeout_ms = NetworkProbe::kDefaultEchoTimeoutMs)
        : MeasurementPass(board, status, probe, tracker,
                          ProbePlan{ProbeMethod::kIcmpEcho, ProbePlan::kDefaultTcpPort, 1,
                                    std::chrono::milliseconds(echo_timeout_ms)}) {}
    MeasurementPass(RegionBoard& board, RegionStatusSource& status, const NetworkProbe& probe,
                    WorkerTracker& tracker, const ProbePlan& plan)
        : board_(board), status_(status), probe_(probe), tracker_(tracker), plan_(plan) {}

    // Clears the row colours, refreshes the region states and resolves the
    // hosts on the calling thread, starting each region's probes as its host
    // resolves; returns once every probe is out. The results arrive on the
    // probe's thread.
    void Run();
    // The same for a board whose hosts are being resolved elsewhere (by the
    // load that made the rows): each row is measured as its resolution comes
    // out of `resolved`, and the pass returns once the queue is closed.
    void Run(ResolutionQueue& resolved);

    // Every pass and every echo is reported to `observer` from now on (it must
    // outlive the passes); null reports nothing.
    void SetObserver(PassObserver* observer) { observer_ = observer; }

    // The latest pass's rows that could not be measured, so far.
    PassProblems LastPassProblems() const;

  private:
    class Tally;
    class RegionRound;

    // Refreshes the states and starts the tally of a pass over `rows` rows;
    // nothing when the states could not be read or there is no row (the
    // pass is over then).
    std::shared_ptr<Tally> Begin(std::size_t rows);
    void ResolveAndMeasure(const std::vector<RowId>& rows, const std::shared_ptr<Tally>& tally);
    void StartProbes(RowId row, const HostResolution& resolution,
                     const std::shared_ptr<Tally>& tally);
    void ProbeEnded(RowId row, const EchoResult& result, LatencySample sample, RegionRound& round,
                    Tally& tally);
    void NotMeasured(RowId row, const std::string& reason, Tally& tally);
    void WriteResult(RowId row, std::optional<std::chrono::microseconds> rtt);
    // Tells the observer that the last region of a pass has ended.
    void PassEnded();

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
