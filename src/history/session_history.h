#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "history/region_history.h"
#include "latency/pass_observer.h"

namespace quillark {

// Every region's history for this run, keyed by its row's identity, so that
// sorts and repeated passes never mix regions up. Fed by the test passes
// (as their observer); read by the window, the headless output and the
// metrics. Any thread may call it.
class SessionHistory : public PassObserver {
  public:
    using ChangeListener = std::function<void(const StateChange&)>;

    explicit SessionHistory(std::size_t capacity_per_region = RegionHistory::kDefaultCapacity)
        : capacity_(capacity_per_region) {}

    void PassStarted() override;
    void EchoSent(RowId row) override;
    void StateShown(RowId row, const std::string& state,
                    std::chrono::system_clock::time_point time) override;
    void Measured(RowId row, const LatencySample& sample) override;
    void PassEnded(std::chrono::system_clock::time_point time) override;

    // Hears every change of a region's state (as its row shows it) or
    // answering, on the thread of the pass that saw it (never for a region's
    // first state or sample).
    void SetChangeListener(ChangeListener listener);

    // Every region keeps at most `samples_per_region` samples from now on
    // (the newest, where one holds more).
    void SetCapacity(std::size_t samples_per_region);
    std::size_t Capacity() const;

    std::uint64_t Passes() const;
    // When a pass last ended; none before the first.
    std::optional<std::chrono::system_clock::time_point> LastPassEnded() const;
    // A copy of one region's history; none before its first sample.
    std::optional<RegionHistory> Region(RowId row) const;
    std::optional<LatencyStatistics> Statistics(RowId row) const;
    // Visits every region's history under the lock, in no particular order;
    // `visit` must not call back into this object.
    void ForEachRegion(const std::function<void(RowId, const RegionHistory&)>& visit) const;

  private:
    static void Tell(const ChangeListener& listener, const std::vector<StateChange>& changes);

    std::size_t capacity_;
    mutable std::mutex mutex_;
    std::map<RowId, RegionHistory> regions_;
    std::uint64_t passes_ = 0;
    std::optional<std::chrono::system_clock::time_point> last_pass_ended_;
    ChangeListener listener_;
};

}  // namespace quillark
