/*
 * Records every region's history under one mutex, and creates a region's RegionHistory on its
 * first echo or sample with the capacity then in force. Pass callbacks update the counters and
 * feed the region. Any state changes they produce are collected under the lock, then handed to a
 * copy of the listener after the lock is released. Readers get copies, or visit the regions while
 * the lock is held.
 */
#include "history/session_history.h"

namespace quillark {

void SessionHistory::PassStarted() {
    std::lock_guard lock(mutex_);
    ++passes_;
}

void SessionHistory::EchoSent(RowId row) {
    std::lock_guard lock(mutex_);
    // try_emplace builds the region only when the row is new; an existing region keeps its samples
    // and its capacity.
    regions_.try_emplace(row, capacity_).first->second.EchoSent();
}

void SessionHistory::StateShown(RowId row, const std::string& state,
                                std::chrono::system_clock::time_point time) {
    std::vector<StateChange> changes;
    ChangeListener listener;
    {
        std::lock_guard lock(mutex_);
        // A region without samples has no state to change from.
        const auto found = regions_.find(row);
        if (found == regions_.end()) {
            return;
        }
        if (std::optional<StateChange> change = found->second.ShowState(row, state, time)) {
            changes.push_back(std::move(*change));
        }
        // The listener is copied while the lock is held, so a concurrent SetChangeListener cannot
        // swap it mid-call, and the copy runs below without the lock.
        listener = listener_;
    }
    Tell(listener, changes);
}

void SessionHistory::Measured(RowId row, const LatencySample& sample) {
    std::vector<StateChange> changes;
    ChangeListener listener;
    {
        std::lock_guard lock(mutex_);
        // Unlike StateShown, a sample creates the region when none exists yet.
        auto found = regions_.try_emplace(row, capacity_).first;
        changes = found->second.Add(row, sample);
        listener = listener_;
    }
    Tell(listener, changes);
}

void SessionHistory::PassEnded(std::chrono::system_clock::time_point time) {
    std::lock_guard lock(mutex_);
    // Only a later time moves the mark: a pass that reports an earlier end after a later one
    // leaves it as it was.
    if (!last_pass_ended_ || time > *last_pass_ended_) {
        last_pass_ended_ = time;
    }
}

// Outside the lock: a listener may read the history.
void SessionHistory::Tell(const ChangeListener& listener, const std::vector<StateChange>& changes) {
    if (listener) {
        for (const StateChange& change : changes) {
            listener(change);
        }
    }
}

void SessionHistory::SetChangeListener(ChangeListener listener) {
    std::lock_guard lock(mutex_);
    listener_ = std::move(listener);
}

void SessionHistory::SetCapacity(std::size_t samples_per_region) {
    std::lock_guard lock(mutex_);
    // Regions created later get this capacity, and existing regions are trimmed to it now.
    capacity_ = samples_per_region;
    for (auto& [row, region] : regions_) {
        region.SetCapacity(capacity_);
    }
}

std::size_t SessionHistory::Capacity() const {
    std::lock_guard lock(mutex_);
    return capacity_;
}

std::uint64_t SessionHistory::Passes() const {
    std::lock_guard lock(mutex_);
    return passes_;
}

std::optional<std::chrono::system_clock::time_point> SessionHistory::LastPassEnded() const {
    std::lock_guard lock(mutex_);
    return last_pass_ended_;
}

std::optional<RegionHistory> SessionHistory::Region(RowId row) const {
    std::lock_guard lock(mutex_);
    const auto found = regions_.find(row);
    if (found == regions_.end()) {
        return std::nullopt;
    }
    // Returned as a copy, so the caller can read it after the lock is released.
    return found->second;
}

std::optional<LatencyStatistics> SessionHistory::Statistics(RowId row) const {
    std::lock_guard lock(mutex_);
    const auto found = regions_.find(row);
    if (found == regions_.end()) {
        return std::nullopt;
    }
    return found->second.Statistics();
}

void SessionHistory::ForEachRegion(
    const std::function<void(RowId, const RegionHistory&)>& visit) const {
    std::lock_guard lock(mutex_);
    for (const auto& [row, history] : regions_) {
        visit(row, history);
    }
}

}  // namespace quillark
