#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "board/row_id.h"
#include "history/latency_statistics.h"
#include "history/region_history.h"
#include "history/session_history.h"

namespace quillark {

// A change a watcher of a region is told about, in UTF-8: its state label
// changed ("state"), or its host "stopped_answering" or "started_answering"
// (from and to are then the label it shows).
struct LabelChange {
    std::chrono::system_clock::time_point time;
    std::string from;
    std::string to;
    std::string kind = "state";
};

// What the printers and the metrics show of one region's history: counts
// and statistics, never the samples themselves (a full ring is large).
struct RegionSummary {
    LatencyStatistics statistics;
    // Answered echoes per bucket, as RegionHistory::BucketCounts gives them.
    std::array<std::uint64_t, RegionHistory::kBucketBounds.size() + 1> buckets{};
    double rtt_sum_seconds = 0;
    std::string current_state;               // UTF-8
    std::vector<LabelChange> state_changes;  // as they were seen; only when asked for
    std::uint64_t changes_kept = 0;          // ever, those no longer kept included
};

// Every region's summary at one moment, by row identity. Taking it holds the
// history's lock only while copying; the labels are converted afterwards.
class HistorySnapshot {
  public:
    enum class Detail { kCounts, kWithStateChanges };

    static HistorySnapshot Take(const SessionHistory& history, Detail detail);

    // Passes started, read after the regions: a region never shows more
    // echoes sent than this.
    std::uint64_t Passes() const { return passes_; }
    // When a pass last ended; none before the first.
    std::optional<std::chrono::system_clock::time_point> LastPassEnded() const {
        return last_pass_ended_;
    }
    // None before the region's first echo was sent (or could not be).
    const RegionSummary* Find(RowId row) const;

  private:
    std::map<RowId, RegionSummary> regions_;
    std::uint64_t passes_ = 0;
    std::optional<std::chrono::system_clock::time_point> last_pass_ended_;
};

}  // namespace quillark
