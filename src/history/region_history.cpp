/*
 * Keeps one region's latency record in three parts. The first is a time-ordered ring of compact
 * samples: time in milliseconds, round trip, and an index into a small table of state labels. The
 * others are running statistics over every echo and a log of state and answering changes bounded
 * by count and by bytes. Add takes each finished echo: it derives changes against the previous
 * sample, stores, counts and remembers the sample. Once called, ShowState takes over state changes
 * from Add, and EchoSent announces echoes early so Count counts each only once.
 */
#include "history/region_history.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace quillark {
namespace {

// Labels fit a uint16_t index. Once 64 are held, the last slot is reused for each further label,
// so every sample stored with index 63 reads back as the latest one.
constexpr std::size_t kMaxLabels = 64;

std::int64_t ToMilliseconds(std::chrono::system_clock::time_point time) {
    // duration_cast truncates, so Samples gives times back without their sub-millisecond part.
    return std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
}

std::chrono::system_clock::time_point FromMilliseconds(std::int64_t ms) {
    return std::chrono::system_clock::time_point(std::chrono::milliseconds(ms));
}

}  // namespace

RegionHistory::RegionHistory(std::size_t capacity, int stopped_after_passes)
    : capacity_(capacity), stopped_after_passes_(std::max(1, stopped_after_passes)) {}

std::optional<StateChange> RegionHistory::ShowState(RowId row, const std::string& state,
                                                    std::chrono::system_clock::time_point time) {
    const std::optional<std::string> before = std::exchange(shown_state_, state);
    // Before the first ShowState the last sample's state was what the row showed.
    const std::optional<std::string> shown =
        before ? before : (previous_ ? std::optional(previous_->state) : std::nullopt);
    // Example: with a last sample of "A", a first ShowState("B") reports A to B and a second
    // ShowState("B") reports nothing. With no sample and no earlier call, nothing is reported, but
    // the state is remembered.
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
        // This applies only until ShowState is first called; after that, state changes come from
        // ShowState alone.
        if (!shown_state_ && previous_->state != sample.state) {
            changes.push_back(
                {row, StateChange::Kind::kState, sample.time, previous_->state, sample.state});
            KeepStateChange(changes.back());
        }
    }
    for (StateChange& change : AnsweringChanges(row, sample)) {
        KeepStateChange(change);
        changes.push_back(std::move(change));
    }
    Store(Stored{ToMilliseconds(sample.time), sample.rtt_ms, LabelIndex(sample.state)});
    Count(sample);
    // previous_ is set last because the checks above compare against the sample before this one.
    previous_ = sample;
    return changes;
}

std::vector<StateChange> RegionHistory::AnsweringChanges(RowId row, const LatencySample& sample) {
    // Only a sample that ends a pass counts toward answering; others leave the count untouched.
    if (!sample.ends_pass) {
        return {};
    }
    bool now_answering = true;
    if (sample.RegionAnswered()) {
        unanswered_passes_ = 0;
    } else if (++unanswered_passes_ >= stopped_after_passes_) {
        now_answering = false;
    } else {
        return {};  // not yet: a few lost echoes are not a stop
    }
    const std::optional<bool> before = std::exchange(answering_, now_answering);
    // The first verdict only sets answering_ and reports nothing; a verdict equal to the last also
    // reports nothing.
    if (!before || *before == now_answering) {
        return {};
    }
    return {{row,
             now_answering ? StateChange::Kind::kStartedAnswering
                           : StateChange::Kind::kStoppedAnswering,
             sample.time, sample.state, sample.state}};
}

void RegionHistory::Store(const Stored& stored) {
    StoreAtEnd(stored);
    KeepTimeOrder();
}

void RegionHistory::KeepTimeOrder() {
    // Late samples are at most a time-out behind: the walk back is short.
    const std::size_t size = ring_.size();
    // When the ring is full, next_ points at the oldest slot, so logical index 0 maps there.
    const std::size_t first = size < capacity_ ? 0 : next_;
    auto at = [&](std::size_t logical) -> Stored& { return ring_[(first + logical) % size]; };
    // One insertion step: the newest is swapped back while its predecessor is later, and equal
    // times stay in arrival order. Times 10, 30, 20 become 10, 20, 30.
    for (std::size_t i = size; i > 1 && at(i - 2).time_ms > at(i - 1).time_ms; --i) {
        std::swap(at(i - 2), at(i - 1));
    }
}

void RegionHistory::StoreAtEnd(const Stored& stored) {
    if (capacity_ == 0) {
        return;
    }
    if (ring_.size() < capacity_) {
        // Grown as samples arrive, never ahead of them by more than itself.
        if (ring_.size() == ring_.capacity()) {
            // Reserves grow 16, 32, 64 and so on, capped at capacity_; with 1440 they run up to
            // 1024 and then 1440.
            ring_.reserve(std::min(capacity_, std::max<std::size_t>(16, ring_.size() * 2)));
        }
        ring_.push_back(stored);
        // This becomes 0 when the ring fills, so the first overwrite lands on the oldest sample.
        next_ = ring_.size() % capacity_;
        return;
    }
    ring_[next_] = stored;
    next_ = (next_ + 1) % capacity_;
}

std::size_t RegionHistory::BytesOf(const StateChange& change) {
    return sizeof(StateChange) + change.from.size() + change.to.size();
}

void RegionHistory::KeepStateChange(const StateChange& change) {
    // changes_kept_ is a running total of every change ever kept and is not reduced when entries
    // are dropped below.
    ++changes_kept_;
    state_changes_.push_back(change);
    state_change_bytes_ += BytesOf(change);
    // Drops the oldest first until both bounds hold. A change larger than the byte bound on its
    // own is dropped too, leaving the log empty.
    while (state_changes_.size() > kStateChangeCapacity ||
           state_change_bytes_ > kStateChangeBytes) {
        state_change_bytes_ -= BytesOf(state_changes_.front());
        state_changes_.pop_front();
    }
}

void RegionHistory::EchoSent() {
    ++statistics_.echoes_sent;
    // announced_ counts echoes announced here that have not yet ended, and Count consumes one per
    // sent sample.
    ++announced_;
}

void RegionHistory::Count(const LatencySample& sample) {
    // A pass whose echo was never sent counts neither as sent nor as lost, so LossPercent ignores
    // it.
    if (!sample.sent) {
        ++statistics_.not_sent;
        statistics_.unresolved += sample.unresolved ? 1 : 0;
        statistics_.last_ms.reset();
        statistics_.last_us.reset();
        return;
    }
    ++statistics_.sent;
    // Example: EchoSent twice gives echoes_sent 2 and announced_ 2, and the first sent sample
    // leaves echoes_sent at 2 and announced_ at 1. A sample never announced adds to echoes_sent
    // here.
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
    // min starts at 0, so the first answer sets it outright instead of comparing.
    statistics_.min_ms = statistics_.received == 1 ? rtt : std::min(statistics_.min_ms, rtt);
    statistics_.max_ms = std::max(statistics_.max_ms, rtt);
    const std::int64_t rtt_us = sample.RttMicroseconds();
    statistics_.min_us = statistics_.received == 1 ? rtt_us : std::min(statistics_.min_us, rtt_us);
    statistics_.max_us = std::max(statistics_.max_us, rtt_us);
    rtt_sum_ms_ += rtt;
    // The average uses the whole milliseconds in rtt_sum_ms_, not the microsecond sum.
    statistics_.avg_ms = rtt_sum_ms_ / static_cast<double>(statistics_.received);
    if (previous_answer_us_) {
        const double difference_ms =
            static_cast<double>(std::abs(sample.RttMicroseconds() - *previous_answer_us_)) / 1000.0;
        // Example: answers of 20000 µs and then 23200 µs give D = 3.2 ms, moving jitter from 0 to
        // 0.2. previous_answer_us_ survives lost echoes, so D spans them.
        statistics_.jitter_ms += (difference_ms - statistics_.jitter_ms) / 16.0;
    }
    previous_answer_us_ = sample.RttMicroseconds();
    const double seconds = static_cast<double>(sample.RttMicroseconds()) / 1e6;
    // lower_bound picks the first bound not below the time, so a time equal to a bound falls in
    // that bound's bucket. A time above all bounds lands at index kBucketBounds.size().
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

std::vector<RegionHistory::Stored> RegionHistory::Ordered() const {
    std::vector<Stored> ordered;
    ordered.reserve(ring_.size());
    // Until the ring is full its oldest sample is the first.
    const std::size_t first = ring_.size() < capacity_ ? 0 : next_;
    for (std::size_t i = 0; i < ring_.size(); ++i) {
        ordered.push_back(ring_[(first + i) % ring_.size()]);
    }
    return ordered;
}

std::vector<LatencySample> RegionHistory::Samples() const {
    std::vector<LatencySample> samples;
    samples.reserve(ring_.size());
    for (const Stored& stored : Ordered()) {
        samples.push_back({FromMilliseconds(stored.time_ms), stored.rtt_ms, labels_[stored.state]});
    }
    return samples;
}

void RegionHistory::SetCapacity(std::size_t capacity) {
    if (capacity == capacity_) {
        return;
    }
    // Example: capacity 4 holding e, b, c, d with next_ at 1 reads back b, c, d, e, and
    // SetCapacity(2) keeps d, e with next_ at 0.
    std::vector<Stored> kept = Ordered();
    if (kept.size() > capacity) {
        kept.erase(kept.begin(), kept.end() - static_cast<std::ptrdiff_t>(capacity));
        kept.shrink_to_fit();
    }
    ring_ = std::move(kept);
    capacity_ = capacity;
    next_ = capacity_ == 0 ? 0 : ring_.size() % capacity_;
}

std::vector<StateChange> RegionHistory::StateChanges() const {
    return {state_changes_.begin(), state_changes_.end()};
}

std::string RegionHistory::CurrentState() const {
    // The last added sample's state, or "" before any; ShowState does not change it.
    return previous_ ? previous_->state : std::string();
}

}  // namespace quillark
