#include "history/session_history.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <map>
#include <mutex>

#include "board/sort_order.h"
#include "latency/measurement_pass.h"
#include "support/probe_double.h"

namespace quillark {
namespace {

using namespace std::chrono_literals;

LatencySample At(int second, int rtt_ms, const std::string& state = "ok") {
    return {std::chrono::system_clock::time_point(std::chrono::seconds(second)), rtt_ms, state};
}

TEST(RegionHistory, StatisticsCountLossesAndSpikesOverAnsweredEchoes) {
    RegionHistory history;
    // 10, 30 (a spike), lost, 20, lost.
    for (const int rtt : {10, 30, -1, 20, -1}) {
        history.Add(RowId{1}, At(0, rtt));
    }
    const LatencyStatistics stats = history.Statistics();
    EXPECT_EQ(stats.sent, 5u);
    EXPECT_EQ(stats.received, 3u);
    EXPECT_DOUBLE_EQ(stats.LossPercent(), 40.0);
    EXPECT_FALSE(stats.last_ms.has_value());
    EXPECT_EQ(stats.min_ms, 10);
    EXPECT_EQ(stats.max_ms, 30);
    EXPECT_DOUBLE_EQ(stats.avg_ms, 20.0);
    EXPECT_DOUBLE_EQ(history.RttSumSeconds(), 0.06);

    const LatencyStatistics none = RegionHistory().Statistics();
    EXPECT_EQ(none.sent, 0u);
    EXPECT_DOUBLE_EQ(none.LossPercent(), 0.0);
}

// Jitter moves by (|D| - J) / 16 for each difference D between consecutive
// answered round-trip times (losses in between are skipped), so an old spike
// fades instead of weighing on the whole session.
TEST(RegionHistory, JitterIsTheSmoothedVariationOfAnsweredEchoes) {
    const struct {
        const char* what;
        std::vector<std::int64_t> rtts_us;  // -1: a loss
        double jitter_ms;
    } cases[] = {
        {"no answer yet", {}, 0.0},
        {"one answer", {10'000}, 0.0},
        {"steady", {10'000, 10'000, 10'000}, 0.0},
        {"one step of 16 ms", {10'000, 26'000}, 1.0},
        {"up and down again", {10'000, 26'000, 10'000}, 1.0 + 15.0 / 16.0},
        {"losses are skipped", {10'000, -1, 26'000, -1}, 1.0},
        {"microseconds count", {437, 500}, 0.063 / 16.0},
        {"a spike fades",
         {10'000, 26'000, 26'000, 26'000, 26'000},
         15.0 * 15 * 15 / (16 * 16 * 16)},
    };
    for (const auto& c : cases) {
        RegionHistory history;
        for (const std::int64_t rtt_us : c.rtts_us) {
            const int rtt_ms = rtt_us < 0 ? -1 : static_cast<int>(rtt_us / 1000);
            history.Add(RowId{1},
                        {std::chrono::system_clock::time_point(), rtt_ms, "ok", true, rtt_us});
        }
        EXPECT_NEAR(history.Statistics().jitter_ms, c.jitter_ms, 1e-9) << c.what;
    }
}

TEST(RegionHistory, TheRingKeepsTheNewestSamplesWhileStatisticsCoverAll) {
    const struct {
        std::size_t capacity;
        int added;
        int first_kept;  // the rtt (and second) of the oldest sample kept
        std::size_t kept;
    } cases[] = {
        {4, 10, 7, 4},      // wrapped
        {4, 4, 1, 4},       // just full
        {10'000, 3, 1, 3},  // far from full
        {0, 10, 0, 0},      // keeps none
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("capacity " + std::to_string(c.capacity) + ", " + std::to_string(c.added));
        RegionHistory history(c.capacity);
        for (int i = 1; i <= c.added; ++i) {
            history.Add(RowId{1}, At(i, i));
        }
        EXPECT_EQ(history.Size(), c.kept);
        const std::vector<LatencySample> samples = history.Samples();
        ASSERT_EQ(samples.size(), c.kept);
        for (size_t i = 0; i < samples.size(); ++i) {
            EXPECT_EQ(samples[i].rtt_ms, c.first_kept + static_cast<int>(i));
            EXPECT_EQ(samples[i].time, At(c.first_kept + static_cast<int>(i), 0).time);
        }
        EXPECT_EQ(history.Statistics().sent, static_cast<std::uint64_t>(c.added));
        EXPECT_EQ(history.Statistics().min_ms, 1);
    }
}

// A new bound keeps the newest samples that fit, in order, and the ring goes
// on from there; the statistics are untouched.
TEST(RegionHistory, ANewBoundKeepsTheNewestSamplesInOrder) {
    const struct {
        std::size_t capacity;
        int added_before;
        std::size_t new_capacity;
        int added_after;
        int first_kept;
        std::size_t kept;
    } cases[] = {
        {4, 10, 8, 6, 9, 8},   // wrapped, grown: the 4 kept, then room for 4 more
        {4, 10, 2, 1, 10, 2},  // wrapped, shrunk below what it held
        {8, 3, 2, 0, 2, 2},    // not full, shrunk below what it held
        {8, 3, 5, 4, 3, 5},    // not full, shrunk above what it held
        {4, 4, 4, 1, 2, 4},    // unchanged
        {4, 6, 0, 3, 0, 0},    // keeps none from now on
        {0, 6, 3, 4, 8, 3},    // kept none, keeps some from now on
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.capacity) + " -> " + std::to_string(c.new_capacity));
        RegionHistory history(c.capacity);
        int second = 0;
        for (int i = 0; i < c.added_before; ++i) {
            ++second;
            history.Add(RowId{1}, At(second, second));
        }
        history.SetCapacity(c.new_capacity);
        for (int i = 0; i < c.added_after; ++i) {
            ++second;
            history.Add(RowId{1}, At(second, second));
        }
        EXPECT_EQ(history.Capacity(), c.new_capacity);
        const std::vector<LatencySample> samples = history.Samples();
        ASSERT_EQ(samples.size(), c.kept);
        for (size_t i = 0; i < samples.size(); ++i) {
            EXPECT_EQ(samples[i].rtt_ms, c.first_kept + static_cast<int>(i));
        }
        EXPECT_EQ(history.Statistics().sent, static_cast<std::uint64_t>(second));
    }
}

// A status service that sends a long label, different every pass, cannot
// make the kept changes grow beyond their byte budget.
TEST(RegionHistory, StateChangesStayWithinTheirBytes) {
    RegionHistory history(0);
    for (int i = 0; i < 3000; ++i) {
        history.Add(RowId{1}, At(i, 1, std::to_string(i) + std::string(20'000, 'x')));
    }
    const std::vector<StateChange> changes = history.StateChanges();
    ASSERT_FALSE(changes.empty());
    std::size_t bytes = 0;
    for (const StateChange& change : changes) {
        bytes += sizeof(StateChange) + change.from.size() + change.to.size();
    }
    EXPECT_LE(bytes, RegionHistory::kStateChangeBytes + 2 * 20'010 + sizeof(StateChange));
    EXPECT_EQ(changes.back().to, "2999" + std::string(20'000, 'x'));
}

TEST(RegionHistory, BucketsCountAnsweredEchoesByTheirUpperBound) {
    RegionHistory history;
    for (const int rtt : {0, 5, 6, 10240, 20000, -1}) {
        history.Add(RowId{1}, At(0, rtt));
    }
    const auto& buckets = history.BucketCounts();
    EXPECT_EQ(buckets[0], 2u);   // <= 5 ms
    EXPECT_EQ(buckets[1], 1u);   // <= 10 ms
    EXPECT_EQ(buckets[11], 1u);  // <= 10.24 s
    EXPECT_EQ(buckets[12], 1u);  // above
}

TEST(RegionHistory, ChangesOfStateAndAnsweringButNoneForTheFirstSample) {
    RegionHistory history;
    for (int second = 1; second <= 3; ++second) {
        EXPECT_TRUE(history.Add(RowId{7}, At(second, -1, "维护")).empty()) << second;
    }
    const std::vector<StateChange> back = history.Add(RowId{7}, At(4, 12, "正常"));
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0].kind, StateChange::Kind::kState);
    EXPECT_EQ(back[0].row, RowId{7});
    EXPECT_EQ(back[0].from, "维护");
    EXPECT_EQ(back[0].to, "正常");
    EXPECT_EQ(back[1].kind, StateChange::Kind::kStartedAnswering);
    EXPECT_TRUE(history.Add(RowId{7}, At(5, -1, "正常")).empty());
    EXPECT_TRUE(history.Add(RowId{7}, At(6, -1, "正常")).empty());
    const std::vector<StateChange> silent = history.Add(RowId{7}, At(7, -1, "正常"));
    ASSERT_EQ(silent.size(), 1u);
    EXPECT_EQ(silent[0].kind, StateChange::Kind::kStoppedAnswering);
    EXPECT_EQ(silent[0].time, At(7, 0).time);
    // Every change is kept, for the readers that list them later.
    ASSERT_EQ(history.StateChanges().size(), 3u);
    EXPECT_EQ(history.ChangesKept(), 3u);
    EXPECT_EQ(history.CurrentState(), "正常");
}

// Passes answered (+) or not (-), in the order their last echo ends, and the
// answering changes they make: stopped after three unanswered passes in a
// row, answering again after one answered pass.
TEST(RegionHistory, AHostStopsAfterThreeSilentPassesAndIsBackAfterOneAnswer) {
    const struct {
        const char* passes;
        const char* changes;  // S stopped, A answering again, per pass
    } cases[] = {
        {"+-+-+-+-+-", ".........."},  // loses every second echo: never stopped
        {"+--+--+--+", ".........."},  // two in a row at most
        {"+---", "...S"},
        {"+-----", "...S.."},
        {"+---+", "...SA"},
        {"+---+--+", "...SA..."},
        {"+---+---", "...SA..S"},
        {"-+--+", "....."},  // the first passes: a lost echo sets no scene
        {"---+", "...A"},    // three silent passes are enough to count as stopped
        {"----+---", "....A..S"},
    };
    for (const auto& c : cases) {
        RegionHistory history;
        std::string seen;
        int second = 0;
        for (const char* pass = c.passes; *pass != '\0'; ++pass) {
            const auto changes = history.Add(RowId{1}, At(++second, *pass == '+' ? 10 : -1));
            char mark = '.';
            for (const StateChange& change : changes) {
                mark = change.kind == StateChange::Kind::kStoppedAnswering ? 'S' : 'A';
            }
            seen += mark;
        }
        EXPECT_EQ(seen, c.changes) << c.passes;
    }
}

// Overlapping passes: a lost echo is stamped with its send time but arrives
// a time-out later, after the answers of later passes. The kept samples stay
// in time order, in a ring that wrapped or not.
TEST(RegionHistory, SamplesStayInTimeOrderWhenLossesArriveLate) {
    for (const std::size_t capacity : {std::size_t{100}, std::size_t{7}}) {
        RegionHistory history(capacity);
        // Every 5 s a pass; every second echo is lost and arrives 10 s late.
        std::vector<std::pair<int, int>> arrivals;  // (arrival, send)
        for (int send = 0; send < 35 * 5; send += 5) {
            arrivals.push_back({(send / 5) % 2 == 0 ? send : send + 10, send});
        }
        std::stable_sort(arrivals.begin(), arrivals.end());
        for (const auto& [arrival, send] : arrivals) {
            history.Add(RowId{1}, At(send, (send / 5) % 2 == 0 ? 20 : -1));
        }
        const std::vector<LatencySample> samples = history.Samples();
        ASSERT_EQ(samples.size(), std::min<std::size_t>(capacity, 35));
        for (std::size_t i = 1; i < samples.size(); ++i) {
            EXPECT_LT(samples[i - 1].time, samples[i].time) << capacity << " at " << i;
        }
        EXPECT_EQ(samples.back().time, At(34 * 5, 0).time) << capacity;
    }
}

// A pass shows the state before its echo ends: the change is told then, and
// the echo (or a late echo of an earlier pass) does not tell it again.
TEST(RegionHistory, AStateChangeIsToldWhenShownAndOnlyThen) {
    const auto at = [](int second) {
        return std::chrono::system_clock::time_point(std::chrono::seconds(second));
    };
    RegionHistory history(RegionHistory::kDefaultCapacity, 1);
    EXPECT_FALSE(history.ShowState(RowId{7}, "维护", at(1)).has_value());
    EXPECT_TRUE(history.Add(RowId{7}, At(1, 10, "维护")).empty());
    EXPECT_FALSE(history.ShowState(RowId{7}, "维护", at(2)).has_value());

    const std::optional<StateChange> shown = history.ShowState(RowId{7}, "正常", at(3));
    ASSERT_TRUE(shown.has_value());
    EXPECT_EQ(shown->kind, StateChange::Kind::kState);
    EXPECT_EQ(shown->from, "维护");
    EXPECT_EQ(shown->to, "正常");
    EXPECT_EQ(shown->time, at(3));
    // Its echo is lost: only that is new.
    const std::vector<StateChange> echoed = history.Add(RowId{7}, At(3, -1, "正常"));
    ASSERT_EQ(echoed.size(), 1u);
    EXPECT_EQ(echoed[0].kind, StateChange::Kind::kStoppedAnswering);

    // Overlapping passes: the later one shows 拥挤, then the earlier one's
    // echo ends with the state it saw.
    ASSERT_TRUE(history.ShowState(RowId{7}, "拥挤", at(4)).has_value());
    EXPECT_TRUE(history.Add(RowId{7}, At(3, -1, "正常")).empty());
    EXPECT_EQ(history.StateChanges().size(), 3u);  // 正常, stopped, 拥挤
}

TEST(RegionHistory, ManyDistinctLabelsStayBounded) {
    RegionHistory history(8);
    for (int i = 0; i < 5000; ++i) {
        history.Add(RowId{1}, At(i, 1, "label" + std::to_string(i)));
    }
    EXPECT_EQ(history.Samples().back().state, "label4999");
    EXPECT_EQ(history.StateChanges().size(), RegionHistory::kStateChangeCapacity);
    EXPECT_EQ(history.StateChanges().back().to, "label4999");
}

// Every address answers from its own script, one entry per echo; -1 is a loss.
class ScriptedProbe : public testing::ProbeDouble {
  public:
    explicit ScriptedProbe(std::map<std::string, std::deque<int>> scripts)
        : scripts_(std::move(scripts)) {}
    int Answer(const std::string& address) const override {
        std::lock_guard lock(mutex_);
        std::deque<int>& script = scripts_.at(address);
        const int answer = script.front();
        script.pop_front();
        return answer;
    }

  private:
    mutable std::mutex mutex_;
    mutable std::map<std::string, std::deque<int>> scripts_;
};

class FixedStatus : public RegionStatusSource {
  public:
    bool FetchRegionStatus() override { return true; }
    std::string LookupRegionStatus(const std::string& name) const override { return name; }
};

TEST(SessionHistory, PassesFeedEachRegionsHistoryWhateverTheSortsBetween) {
    RegionBoard board;
    const std::vector<const char*> hosts = {"10.0.0.1", "10.0.0.2", "10.0.0.3"};
    std::vector<RegionBoard::Entry> entries;
    for (const char* host : hosts) {
        entries.push_back({host, "正常", host, ""});
    }
    const std::vector<RowId> ids = board.Reset(entries);
    std::map<std::string, RowId> rows;
    for (size_t i = 0; i < hosts.size(); ++i) {
        rows[hosts[i]] = ids[i];
    }
    ScriptedProbe probe(
        {{"10.0.0.1", {10, 12, 11}}, {"10.0.0.2", {-1, -1, 40}}, {"10.0.0.3", {30, 900, 30}}});
    FixedStatus status;
    WorkerTracker tracker;
    SessionHistory history;
    MeasurementPass pass(board, status, probe, tracker);
    pass.SetObserver(&history);
    for (int i = 0; i < 3; ++i) {
        pass.Run();
        ASSERT_TRUE(tracker.WaitIdle(10s));
        // Each sort reverses the order.
        board.Sort([&](const Region& a, const Region& b) {
            const int order = CompareAscending(a, b, server_list::kColumnName);
            return i % 2 == 1 ? order < 0 : order > 0;
        });
    }
    EXPECT_EQ(history.Passes(), 3u);
    struct Expected {
        const char* host;
        std::uint64_t received;
        int min_ms, max_ms;
    } expected[] = {{"10.0.0.1", 3, 10, 12}, {"10.0.0.2", 1, 40, 40}, {"10.0.0.3", 3, 30, 900}};
    for (const Expected& e : expected) {
        const std::optional<LatencyStatistics> stats = history.Statistics(rows[e.host]);
        ASSERT_TRUE(stats) << e.host;
        EXPECT_EQ(stats->sent, 3u) << e.host;
        EXPECT_EQ(stats->echoes_sent, 3u) << e.host;
        EXPECT_EQ(stats->received, e.received) << e.host;
        EXPECT_EQ(stats->min_ms, e.min_ms) << e.host;
        EXPECT_EQ(stats->max_ms, e.max_ms) << e.host;
    }
    // 30, 900, 30: two differences of 870 ms.
    EXPECT_DOUBLE_EQ(history.Statistics(rows["10.0.0.3"])->jitter_ms,
                     870.0 / 16 + (870.0 - 870.0 / 16) / 16);
    EXPECT_FALSE(history.Statistics(RowId{999'999}).has_value());
}

// The bound covers the regions there are and those that come later.
TEST(SessionHistory, EveryRegionKeepsNoMoreSamplesThanTheBound) {
    SessionHistory history(3);
    for (int second = 1; second <= 5; ++second) {
        history.Measured(RowId{1}, At(second, second));
    }
    EXPECT_EQ(history.Region(RowId{1})->Size(), 3u);
    history.SetCapacity(6);
    EXPECT_EQ(history.Capacity(), 6u);
    for (int second = 6; second <= 20; ++second) {
        history.Measured(RowId{1}, At(second, second));
        history.Measured(RowId{2}, At(second, second));
    }
    EXPECT_EQ(history.Region(RowId{1})->Size(), 6u);
    EXPECT_EQ(history.Region(RowId{1})->Samples().front().rtt_ms, 15);
    EXPECT_EQ(history.Region(RowId{2})->Size(), 6u);
    history.SetCapacity(2);
    EXPECT_EQ(history.Region(RowId{1})->Size(), 2u);
    EXPECT_EQ(history.Region(RowId{2})->Samples().front().rtt_ms, 19);
}

TEST(SessionHistory, TheListenerHearsChangesButNotFirstSamples) {
    SessionHistory history;
    std::vector<StateChange> heard;
    history.SetChangeListener([&](const StateChange& change) { heard.push_back(change); });
    history.Measured(RowId{1}, At(1, -1, "维护"));
    history.Measured(RowId{2}, At(1, 20, "正常"));
    EXPECT_TRUE(heard.empty());
    history.Measured(RowId{1}, At(2, -1, "正常"));
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].row, RowId{1});
    EXPECT_EQ(heard[0].from, "维护");

    // A state as a pass shows it, before the echo: heard at once; a region
    // without samples gets no history from it.
    history.StateShown(RowId{2}, "拥挤", At(3, 0).time);
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[1].row, RowId{2});
    EXPECT_EQ(heard[1].to, "拥挤");
    history.StateShown(RowId{3}, "正常", At(3, 0).time);
    EXPECT_EQ(heard.size(), 2u);
    EXPECT_FALSE(history.Region(RowId{3}).has_value());
}

}  // namespace
}  // namespace quillark
