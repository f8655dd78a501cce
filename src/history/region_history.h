#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "history/latency_statistics.h"
#include "history/state_change.h"
#include "latency/latency_sample.h"

namespace quillark {

// One region's samples over the session in a ring of bounded size, grown as
// samples arrive, with statistics over every sample ever added (not only
// those the ring still holds) and the changes of its state label, bounded in
// number and in bytes.
class RegionHistory {
  public:
    // Upper bounds of the round-trip time buckets, in seconds (the last
    // bucket, +Inf, is implicit).
    static constexpr std::array<double, 12> kBucketBounds = {0.005, 0.01, 0.02, 0.04, 0.08, 0.16,
                                                             0.32,  0.64, 1.28, 2.56, 5.12, 10.24};
    static constexpr std::size_t kDefaultCapacity = 10'000;
    static constexpr std::size_t kStateChangeCapacity = 1'000;
    // What the kept state changes may take, labels included.
    static constexpr std::size_t kStateChangeBytes = std::size_t{128} * 1024;
    // Passes in a row without an answer before a host counts as stopped: a
    // host that loses some echoes is not a host that went away.
    static constexpr int kDefaultStoppedAfterPasses = 3;

    // Keeps at most `capacity` samples; 0 keeps none (the statistics and the
    // state changes still count every sample). The host counts as stopped
    // after `stopped_after_passes` unanswered passes in a row (at least 1),
    // and as answering again after one answered pass.
    explicit RegionHistory(std::size_t capacity = kDefaultCapacity,
                           int stopped_after_passes = kDefaultStoppedAfterPasses);

    // From now on keeps at most `capacity` samples: the newest ones when it
    // holds more.
    void SetCapacity(std::size_t capacity);
    std::size_t Capacity() const { return capacity_; }

    // Counts an echo as it is sent, before its sample arrives.
    void EchoSent();

    // The region's row now shows `state`: the change against the state shown
    // before, if any (none the first time).
    std::optional<StateChange> ShowState(RowId row, const std::string& state,
                                         std::chrono::system_clock::time_point time);
    // Adds a sample, in time order among those kept (a lost echo arrives when
    // it times out, after the answers of later passes); gives the changes it
    // makes against the previous sample (none for the first). Once states are reported by
    // ShowState, only the answering changes: a state change has been told when it was shown, and a
    // late echo of an earlier pass must not tell it backwards. An echo not announced by EchoSent is
    // counted as sent now; one that was not sent is kept in the ring as a loss but counted apart.
    std::vector<StateChange> Add(RowId row, const LatencySample& sample);

    // The samples the ring holds, oldest first.
    std::vector<LatencySample> Samples() const;
    std::size_t Size() const { return ring_.size(); }
    LatencyStatistics Statistics() const { return statistics_; }
    // The state label's changes and the host's stopping and starting to
    // answer, in the order they were seen (the most recent ones when there
    // were more than kStateChangeCapacity or kStateChangeBytes).
    std::vector<StateChange> StateChanges() const;
    // How many changes were ever kept, the dropped ones included: a reader
    // that remembers it knows which of StateChanges() it has not seen.
    std::uint64_t ChangesKept() const { return changes_kept_; }
    std::string CurrentState() const;

    // Answered echoes per bucket, not cumulative; the last entry counts those
    // above the largest bound.
    const std::array<std::uint64_t, kBucketBounds.size() + 1>& BucketCounts() const {
        return buckets_;
    }
    // The sum of all answered round-trip times, in seconds.
    double RttSumSeconds() const { return rtt_sum_us_ / 1e6; }

  private:
    // A sample as the ring holds it: 16 bytes, the label by index.
    struct Stored {
        std::int64_t time_ms;
        std::int32_t rtt_ms;
        std::uint16_t state;
    };

    // The ring's samples, oldest first.
    std::vector<Stored> Ordered() const;
    std::uint16_t LabelIndex(const std::string& label);
    void Store(const Stored& stored);
    void StoreAtEnd(const Stored& stored);
    // Moves the newest stored sample back past the later ones.
    void KeepTimeOrder();
    std::vector<StateChange> AnsweringChanges(RowId row, const LatencySample& sample);
    void Count(const LatencySample& sample);
    void KeepStateChange(const StateChange& change);
    static std::size_t BytesOf(const StateChange& change);

    std::size_t capacity_;
    std::vector<Stored> ring_;
    // Where the next sample goes once the ring is full.
    std::size_t next_ = 0;
    // A region shows a handful of labels over a session; a hostile status
    // service could send many, so the table is bounded and the overflow
    // shares one slot.
    std::vector<std::string> labels_;
    std::deque<StateChange> state_changes_;
    std::size_t state_change_bytes_ = 0;
    std::uint64_t changes_kept_ = 0;
    std::optional<std::string> shown_state_;  // set by ShowState only

    LatencyStatistics statistics_;
    double rtt_sum_ms_ = 0;
    double rtt_sum_us_ = 0;
    std::optional<std::int64_t> previous_answer_us_;
    std::uint64_t announced_ = 0;  // echoes sent whose sample has not come yet
    std::optional<LatencySample> previous_;
    // Whether the host counts as answering; none until the first answered
    // pass or the first run of unanswered ones.
    std::optional<bool> answering_;
    int stopped_after_passes_;
    int unanswered_passes_ = 0;  // in a row, up to now
    std::array<std::uint64_t, kBucketBounds.size() + 1> buckets_{};
};

}  // namespace quillark
