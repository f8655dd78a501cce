#include "history/region_history.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace quillark {
namespace {

constexpr std::size_t kMaxLabels = 64;

std::int64_t ToMilliseconds(std::chrono::system_clock::time_point time) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
}

std::chrono::system_clock::time_point FromMilliseconds(std::int64_t ms) {
    return std::chrono::system_clock::time_point(std::chrono::milliseconds(ms));
}

}  // namespace

RegionHistory::RegionHistory(std::size_t capacity) : ring_(std::max<std::size_t>(capacity, 1)) {}

std::optional<StateChange> RegionHistory::ShowState(RowId row, const std::string& state,
                                                    std::chrono::system_clock::time_point time) {
    const std::optional<std::string> before = std::exchange(shown_state_, state);
    // Before the first ShowState the last sample's state was what the row showed.
    const std::optional<std::string> shown =
        before ? before : (previous_ ? std::optional(previous_->state) : std::nullopt);
    if (!shown || *shown == state) {
        return std::nullopt;
    }
    StateChange change{row, StateChange::Kind::kState, time, *shown, state};
    KeepStateChange(change);
    return change;
}

std::vector<StateChange> RegionHistory::Add(RowId row, const LatencySample& sample) {
    std::vector<StateChange> changes;
    if (previous_) {
        if (!shown_state_ && previous_->state != sample.state) {
            changes.push_back(
                {row, StateChange::Kind::kState, sample.time, previous_->state, sample.state});
            KeepStateChange(changes.back());
        }
        if (previous_->Answered() != sample.Answered()) {
            changes.push_back({row,
                               sample.Answered() ? StateChange::Kind::kStartedAnswering
                                                 : StateChange::Kind::kStoppedAnswering,
                               sample.time, sample.state, sample.state});
        }
    }
    ring_[next_] = Stored{ToMilliseconds(sample.time), sample.rtt_ms, LabelIndex(sample.state)};
    next_ = (next_ + 1) % ring_.size();
    size_ = std::min(size_ + 1, ring_.size());
    Count(sample);
    previous_ = sample;
    return changes;
}

void RegionHistory::KeepStateChange(const StateChange& change) {
    if (state_changes_.size() < kStateChangeCapacity) {
        state_changes_.push_back(change);
    } else {
        state_changes_[next_change_] = change;
    }
    next_change_ = (next_change_ + 1) % kStateChangeCapacity;
}

void RegionHistory::EchoSent() {
    ++statistics_.echoes_sent;
    ++announced_;
}

void RegionHistory::Count(const LatencySample& sample) {
    if (!sample.sent) {
        ++statistics_.not_sent;
        statistics_.last_ms.reset();
        statistics_.last_us.reset();
        return;
    }
    ++statistics_.sent;
    if (announced_ > 0) {
        --announced_;
    } else {
        ++statistics_.echoes_sent;
    }
    if (!sample.Answered()) {
        statistics_.last_ms.reset();
        statistics_.last_us.reset();
        return;
    }
    const int rtt = sample.rtt_ms;
    ++statistics_.received;
    statistics_.last_ms = rtt;
    statistics_.last_us = sample.RttMicroseconds();
    rtt_sum_us_ += static_cast<double>(sample.RttMicroseconds());
    statistics_.min_ms = statistics_.received == 1 ? rtt : std::min(statistics_.min_ms, rtt);
    statistics_.max_ms = std::max(statistics_.max_ms, rtt);
    rtt_sum_ms_ += rtt;
    statistics_.avg_ms = rtt_sum_ms_ / static_cast<double>(statistics_.received);
    if (previous_answer_ms_) {
        jitter_sum_ms_ += std::abs(rtt - *previous_answer_ms_);
        ++jitter_count_;
        statistics_.jitter_ms = jitter_sum_ms_ / static_cast<double>(jitter_count_);
    }
    previous_answer_ms_ = rtt;
    const double seconds = static_cast<double>(sample.RttMicroseconds()) / 1e6;
    const auto bucket = std::lower_bound(kBucketBounds.begin(), kBucketBounds.end(), seconds);
    ++buckets_[static_cast<std::size_t>(bucket - kBucketBounds.begin())];
}

std::uint16_t RegionHistory::LabelIndex(const std::string& label) {
    const auto found = std::find(labels_.begin(), labels_.end(), label);
    if (found != labels_.end()) {
        return static_cast<std::uint16_t>(found - labels_.begin());
    }
    if (labels_.size() == kMaxLabels) {
        labels_.back() = label;  // the overflow slot holds the latest odd label
        return static_cast<std::uint16_t>(kMaxLabels - 1);
    }
    labels_.push_back(label);
    return static_cast<std::uint16_t>(labels_.size() - 1);
}

std::vector<LatencySample> RegionHistory::Samples() const {
    std::vector<LatencySample> samples;
    samples.reserve(size_);
    const std::size_t first = (next_ + ring_.size() - size_) % ring_.size();
    for (std::size_t i = 0; i < size_; ++i) {
        const Stored& stored = ring_[(first + i) % ring_.size()];
        samples.push_back({FromMilliseconds(stored.time_ms), stored.rtt_ms, labels_[stored.state]});
    }
    return samples;
}

std::vector<StateChange> RegionHistory::StateChanges() const {
    if (state_changes_.size() < kStateChangeCapacity) {
        return state_changes_;
    }
    std::vector<StateChange> ordered(state_changes_.begin() + static_cast<long>(next_change_),
                                     state_changes_.end());
    ordered.insert(ordered.end(), state_changes_.begin(),
                   state_changes_.begin() + static_cast<long>(next_change_));
    return ordered;
}

std::string RegionHistory::CurrentState() const {
    return previous_ ? previous_->state : std::string();
}

}  // namespace quillark
