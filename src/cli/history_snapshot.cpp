/*
 * Copies each region's history out of the session history into a map keyed by row identity, so
 * printers and metrics can read counts and labels after the copy is taken. Take fills one
 * RegionSummary per region through ForEachRegion, adds the state-change list only for
 * Detail::kWithStateChanges, then reads the pass count and the end of the last pass. Find looks a
 * row up in that map.
 */
#include "cli/history_snapshot.h"

namespace quillark {
namespace {

std::string KindName(StateChange::Kind kind) {
    switch (kind) {
        case StateChange::Kind::kState:
            // kState breaks out to the final return, which also names any value outside the listed
            // cases "state".
            break;
        case StateChange::Kind::kStoppedAnswering:
            return "stopped_answering";
        case StateChange::Kind::kStartedAnswering:
            return "started_answering";
    }
    return "state";
}

}  // namespace

HistorySnapshot HistorySnapshot::Take(const SessionHistory& history, Detail detail) {
    HistorySnapshot snapshot;
    history.ForEachRegion([&](RowId row, const RegionHistory& region) {
        RegionSummary& summary = snapshot.regions_[row];
        summary.statistics = region.Statistics();
        summary.buckets = region.BucketCounts();
        summary.rtt_sum_seconds = region.RttSumSeconds();
        summary.current_state = region.CurrentState();
        summary.changes_kept = region.ChangesKept();
        if (detail == Detail::kWithStateChanges) {
            for (const StateChange& change : region.StateChanges()) {
                summary.state_changes.push_back(
                    {change.time, change.from, change.to, KindName(change.kind)});
            }
        }
    });
    snapshot.passes_ = history.Passes();
    snapshot.last_pass_ended_ = history.LastPassEnded();
    return snapshot;
}

const RegionSummary* HistorySnapshot::Find(RowId row) const {
    const auto found = regions_.find(row);
    return found == regions_.end() ? nullptr : &found->second;
}

}  // namespace quillark
