/*
 * Checks MeasurementPass against scripted probes and a map-backed status source. Each test loads a
 * RegionBoard, runs one or more passes, and usually waits on the WorkerTracker before reading
 * cells, pictures, colours and SessionHistory records. TableProbe answers from fixed maps.
 * SeriesProbe scripts each probe of a pass by its delay. GatedProbe holds every echo until the
 * test releases it, so the board can be sorted while the pass is in flight. TearDown waits on the
 * tracker again, so no worker is still running when the fixture's board, probe and status are
 * destroyed.
 */
#include "latency/measurement_pass.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "board/sort_order.h"
#include "history/session_history.h"
#include "support/probe_double.h"

namespace quillark {
namespace {

using namespace server_list;

using namespace std::chrono_literals;

// These are the text colours rows are expected to take: orange and black for the two labels the
// tests use, and grey for the unresolved row that shows the fallback label.
constexpr Colour kBlack{0, 0, 0};
constexpr Colour kOrange{255, 128, 0};
constexpr Colour kGrey{128, 128, 128};

// Hosts resolve by a table; echoes answer with a set time per address, -1 for none.
class TableProbe : public testing::ProbeDouble {
  public:
    // Maps host to address; a host missing here resolves to an empty string, and its row then
    // shows an empty address cell.
    std::map<std::string, std::string> addresses;
    std::map<std::string, int> echo_ms;
    // Mutable because Answer is const, and atomic so that concurrent Answer calls are all counted;
    // tests read it to prove no echo was sent.
    mutable std::atomic<int> echoes{0};

    std::string Resolve(const std::string& host) const override {
        auto found = addresses.find(host);
        return found == addresses.end() ? std::string() : found->second;
    }
    // A value of 0 still counts as an answer: the first test expects "0ms" and the answered
    // picture for it.
    int Answer(const std::string& address) const override {
        ++echoes;
        auto found = echo_ms.find(address);
        return found == echo_ms.end() ? -1 : found->second;
    }
};

class TableStatus : public RegionStatusSource {
  public:
    std::map<std::string, std::string> labels;
    std::atomic<int> fetches{0};
    // Setting this false makes the fetch fail, and the pass then sends no echo at all.
    bool fetch_result = true;

    bool FetchRegionStatus() override {
        ++fetches;
        return fetch_result;
    }
    // A name without an entry gets the fallback label, which the first test expects for its
    // unresolved region.
    std::string LookupRegionStatus(const std::string& name) const override {
        auto found = labels.find(name);
        return found == labels.end() ? "未知状态" : found->second;
    }
};

// Answers each probe of a pass by its place in the series of its address
// (told by its delay): a time in milliseconds, kLost or kNotSent. Keeps
// every request.
class SeriesProbe : public NetworkProbe {
  public:
    // Negative entries in a series are markers: kLost makes an echo time out after being sent, and
    // kNotSent makes it fail before leaving, with no sent() call.
    static constexpr int kLost = -1;
    static constexpr int kNotSent = -2;

    // Keyed by host, which is also the address here, because ResolveHosts returns the host itself;
    // the series holds one entry per planned probe.
    std::map<std::string, std::vector<int>> series;

    void ResolveHosts(const std::vector<std::string>& hosts,
                      const Resolved& resolved) const override {
        // A host without a series does not resolve.
        for (std::size_t i = 0; i < hosts.size(); ++i) {
            // at() throws for a host with no entry at all, so every board host needs a series,
            // left empty if it should not resolve.
            const bool known = !series.at(hosts[i]).empty();
            resolved(i,
                     HostResolution{known ? hosts[i] : "",
                                    known ? ResolveFailure::kNone : ResolveFailure::kReservedName,
                                    {}});
        }
    }
    void StartProbe(const std::string& address, const ProbeRequest& request,
                    EchoHandlers handlers) const override {
        // The probe's place comes from its delay. With the 0, 5, 10 and 15 ms delays checked
        // below, a 10 ms delay gives index 2. at() throws if a pass plans more probes than the
        // series holds.
        const auto index = static_cast<std::size_t>(request.delay / ProbePlan::kSpacing);
        {
            // Recorded under the lock before answering, so Requests() sees every probe even when
            // probes start on several threads.
            std::lock_guard lock(mutex_);
            requests_.push_back({address, request});
        }
        const int ms = series.at(address).at(index);
        // A not-sent probe reports a descriptor shortage (EMFILE) and skips sent(), so the history
        // counts it as not sent rather than sent.
        if (ms == kNotSent) {
            handlers.done(EchoResult::NotSent(EchoFailure::kNoDescriptor, EMFILE));
            return;
        }
        // sent() comes before done(), so the echo is counted as sent before its result arrives.
        handlers.sent();
        handlers.done(ms == kLost ? EchoResult::TimedOut()
                                  : EchoResult::Answered(std::chrono::milliseconds(ms)));
    }
    std::vector<std::pair<std::string, ProbeRequest>> Requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }

  private:
    mutable std::mutex mutex_;
    mutable std::vector<std::pair<std::string, ProbeRequest>> requests_;
};

class MeasurementPassTest : public ::testing::Test {
  protected:
    // The members below outlive the test body, and waiting here keeps any worker a test leaves
    // behind from touching them once they are destroyed.
    void TearDown() override { ASSERT_TRUE(tracker.WaitIdle(10s)); }
    // Loads the board with one more region; gives the identities of all.
    std::vector<RowId> AddRow(const std::string& region, const std::string& host,
                              const std::string& name = "name") {
        // Reset is given the whole list each time, so the returned ids cover every region added so
        // far, in the order added; callers keep the last result.
        entries.push_back({name, region, host, ""});
        return board.Reset(entries);
    }
    std::string Cell(RowId row, int column) const { return CellText(*board.Find(row), column); }

    std::vector<RegionBoard::Entry> entries;
    RegionBoard board;
    TableProbe probe;
    TableStatus status;
    WorkerTracker tracker;
};

TEST_F(MeasurementPassTest, EveryRowGetsAddressStatusLatencyPictureAndColour) {
    AddRow("alpha", "a.test");
    AddRow("beta", "b.test");
    const std::vector<RowId> rows = AddRow("gamma", "nowhere.test");
    probe.addresses = {{"a.test", "10.0.0.1"}, {"b.test", "10.0.0.2"}};
    probe.echo_ms = {{"10.0.0.1", 0}, {"10.0.0.2", 36}};
    status.labels = {{"alpha", "拥挤"}, {"beta", "正常"}};

    MeasurementPass pass(board, status, probe, tracker);
    pass.Run();
    // Run returns before its workers finish, so the cells are read only after WaitIdle.
    ASSERT_TRUE(tracker.WaitIdle(10s));

    struct Expected {
        std::string address, latency, status;
        StatePicture picture;
        Colour colour;
    } expected[] = {
        {"10.0.0.1", "0ms", "拥挤", StatePicture::kAnswered, kOrange},
        {"10.0.0.2", "36ms", "正常", StatePicture::kAnswered, kBlack},
        {"", "...", "未知状态", StatePicture::kNoAnswer, kGrey},
    };
    for (size_t i = 0; i < 3; ++i) {
        const Expected& e = expected[i];
        EXPECT_EQ(Cell(rows[i], kColumnAddress), e.address) << i;
        EXPECT_EQ(Cell(rows[i], kColumnLatency), e.latency) << i;
        EXPECT_EQ(Cell(rows[i], kColumnStatus), e.status) << i;
        EXPECT_EQ(PictureOf(*board.Find(rows[i])), e.picture) << i;
        EXPECT_EQ(TextColourOf(*board.Find(rows[i])), e.colour) << i;
    }
    // The 36 ms echo is kept as 36,000 µs, while the unresolved row keeps no round-trip time at
    // all.
    EXPECT_EQ(board.Find(rows[1])->rtt, std::chrono::microseconds(36'000));
    EXPECT_EQ(board.Find(rows[2])->rtt, std::nullopt);
    // One pass fetches the status once, not once per row.
    EXPECT_EQ(status.fetches, 1);
}

// The history hears each label as the row shows it (UTF-8), for the rows
// that answered and for those that could not be measured.
TEST_F(MeasurementPassTest, TheHistoryKeepsStateLabelsAsTheRowsShowThem) {
    AddRow("alpha", "a.test");
    const std::vector<RowId> rows = AddRow("beta", "nowhere.test");
    probe.addresses = {{"a.test", "10.0.0.1"}};
    probe.echo_ms = {{"10.0.0.1", 5}};
    status.labels = {{"alpha", "维护"}, {"beta", "满载"}};
    SessionHistory history;
    MeasurementPass pass(board, status, probe, tracker);
    pass.SetObserver(&history);
    pass.Run();
    ASSERT_TRUE(tracker.WaitIdle(10s));
    // Changing alpha's label between the two passes gives its history exactly one state change.
    status.labels["alpha"] = "正常";
    pass.Run();
    ASSERT_TRUE(tracker.WaitIdle(10s));

    const std::optional<RegionHistory> alpha = history.Region(rows[0]);
    ASSERT_TRUE(alpha.has_value());
    EXPECT_EQ(alpha->CurrentState(), Cell(rows[0], kColumnStatus));
    std::vector<std::string> labels;
    for (const LatencySample& sample : alpha->Samples()) {
        labels.push_back(sample.state);
    }
    EXPECT_EQ(labels, (std::vector<std::string>{"维护", "正常"}));
    const std::vector<StateChange> changes = alpha->StateChanges();
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].from, "维护");
    EXPECT_EQ(changes[0].to, "正常");

    const std::optional<RegionHistory> beta = history.Region(rows[1]);
    ASSERT_TRUE(beta.has_value());
    EXPECT_EQ(beta->CurrentState(), "满载");
    // The unresolved region records one not-sent count for each of the two passes.
    EXPECT_EQ(beta->Statistics().not_sent, 2u);
}

TEST_F(MeasurementPassTest, EmptyListFetchesButStartsNoWorker) {
    MeasurementPass pass(board, status, probe, tracker);
    pass.Run();
    ASSERT_TRUE(tracker.WaitIdle(10s));
    // Even with no rows the status is still fetched once.
    EXPECT_EQ(status.fetches, 1);
    EXPECT_EQ(probe.echoes, 0);
}

TEST_F(MeasurementPassTest, AFailedFetchEndsThePass) {
    const RowId row = AddRow("alpha", "a.test").front();
    status.fetch_result = false;
    MeasurementPass pass(board, status, probe, tracker);
    pass.Run();
    ASSERT_TRUE(tracker.WaitIdle(10s));
    EXPECT_EQ(probe.echoes, 0);
    // The failed fetch ends the pass before any echo, so the cell stays empty rather than showing
    // "...".
    EXPECT_EQ(Cell(row, kColumnLatency), "");
}

TEST_F(MeasurementPassTest, StartingAPassDropsTheOldRowColours) {
    const RowId row = AddRow("alpha", "a.test").front();
    board.ShowStateColour(row);
    ASSERT_NE(TextColourOf(*board.Find(row)), std::nullopt);
    status.fetch_result = false;
    MeasurementPass pass(board, status, probe, tracker);
    pass.Run();
    // There is no WaitIdle before this check, because the colours are already dropped when Run
    // returns, even though the fetch then fails.
    EXPECT_EQ(TextColourOf(*board.Find(row)), std::nullopt);
}

TEST_F(MeasurementPassTest, OverlappingPassesEndWithCompleteRows) {
    std::vector<RowId> rows;
    for (int i = 0; i < 40; ++i) {
        std::string host = "h" + std::to_string(i) + ".test";
        std::string address = "10.0.1." + std::to_string(i);
        rows = AddRow("alpha", host);
        probe.addresses[host] = address;
        probe.echo_ms[address] = i;
    }
    status.labels = {{"alpha", "拥挤"}};
    MeasurementPass pass(board, status, probe, tracker);
    // Five passes start without waiting for one another, yet row i must still end with "i ms" and
    // the answered picture.
    for (int i = 0; i < 5; ++i) {
        pass.Run();
    }
    ASSERT_TRUE(tracker.WaitIdle(10s));
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(Cell(rows[i], kColumnLatency), std::to_string(i) + "ms");
        EXPECT_EQ(PictureOf(*board.Find(rows[i])), StatePicture::kAnswered);
    }
}

// Echoes that end only when the test says so, on a thread of their own: the
// pass is held with every echo in flight while the board is sorted under it.
class GatedProbe : public testing::ProbeDouble {
  public:
    std::map<std::string, int> echo_ms;  // by address; missing: no answer

    ~GatedProbe() override {
        if (answering_.joinable()) {
            answering_.join();
        }
    }
    // Reports the echo as sent at once but keeps its done handler, so the result waits until Open
    // runs it.
    void StartProbe(const std::string& address, const ProbeRequest&,
                    EchoHandlers handlers) const override {
        handlers.sent();
        std::lock_guard lock(mutex_);
        held_.emplace_back(address, std::move(handlers.done));
        changed_.notify_all();
    }
    // The test uses this to know the whole pass is in flight before it sorts the board.
    void WaitForHeld(std::size_t count) const {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return held_.size() >= count; });
    }
    // Ends every held echo, last first, on another thread.
    void Open() {
        // The handlers run on the answering thread while mutex_ is held, in reverse of the order
        // the probes started; the destructor joins this thread.
        answering_ = std::thread([this] {
            std::lock_guard lock(mutex_);
            for (auto echo = held_.rbegin(); echo != held_.rend(); ++echo) {
                const auto found = echo_ms.find(echo->first);
                echo->second(found == echo_ms.end()
                                 ? EchoResult::TimedOut()
                                 : EchoResult::Answered(std::chrono::milliseconds(found->second)));
            }
        });
    }

  private:
    int Answer(const std::string&) const override { return -1; }

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    mutable std::vector<std::pair<std::string, std::function<void(const EchoResult&)>>> held_;
    std::thread answering_;
};

TEST_F(MeasurementPassTest, ASortDuringThePassLeavesEveryResultInItsOwnRow) {
    GatedProbe gated;
    // Region i: host 10.0.2.i; even regions answer in i ms, odd ones never;
    // regions alternate between two states with two colours.
    constexpr int kRegions = 12;
    for (int i = 0; i < kRegions; ++i) {
        const std::string address = "10.0.2." + std::to_string(i);
        // Display names are the single letters a to l, so a region's index is recovered later as
        // name[0] - 'a'; the host is its address.
        AddRow("r" + std::to_string(i), address, std::string(1, static_cast<char>('a' + i)));
        status.labels["r" + std::to_string(i)] = i % 3 == 0 ? "拥挤" : "正常";
        if (i % 2 == 0) {
            // Even regions answer in 100 + i ms, so region 4 answers in 104 ms; odd regions have
            // no entry and time out.
            gated.echo_ms[address] = 100 + i;
        }
    }
    MeasurementPass pass(board, status, gated, tracker);
    pass.Run();
    // The sort runs only once all 12 echoes are held, so every result arrives after its row has
    // moved.
    gated.WaitForHeld(kRegions);
    // Descending by name: every row moves.
    board.Sort(
        [](const Region& a, const Region& b) { return CompareAscending(a, b, kColumnName) > 0; });
    gated.Open();
    ASSERT_TRUE(tracker.WaitIdle(10s));

    const BoardSnapshot snapshot = board.Snapshot();
    // Descending order puts "l" (region 11) first, which shows the sort took effect.
    ASSERT_EQ(snapshot.regions.front()->display_name, "l");
    for (const auto& region : snapshot.regions) {
        const int i = region->display_name[0] - 'a';
        const bool answers = i % 2 == 0;
        SCOPED_TRACE("region " + std::to_string(i));
        EXPECT_EQ(region->address, "10.0.2." + std::to_string(i));
        // A result written into the wrong row would show another region's latency, picture or
        // colour here.
        EXPECT_EQ(LatencyText(*region), answers ? std::to_string(100 + i) + "ms" : "...");
        EXPECT_EQ(PictureOf(*region), answers ? StatePicture::kAnswered : StatePicture::kNoAnswer);
        EXPECT_EQ(region->state_label, i % 3 == 0 ? "拥挤" : "正常");
        EXPECT_EQ(TextColourOf(*region), i % 3 == 0 ? kOrange : kBlack);
    }
}

}  // namespace
}  // namespace quillark

namespace quillark {
namespace {

// Four probes a region: the row shows the median of those answered (the mean
// of the middle two of an even number), "..." when none was; the history
// counts every probe; a region none of whose probes could leave is reported.
TEST(TestPassProbes, SeveralAPassShowTheMedianOfTheAnsweredAndCountEach) {
    constexpr int kLost = SeriesProbe::kLost;
    constexpr int kNotSent = SeriesProbe::kNotSent;
    // Worked values: answers of 30, 10 and 20 sort to a median of 20. Answers of 40 and 11 give
    // (11 + 40) / 2 = 25.5 ms, kept as 25,500 µs but shown as "25ms". Answers of 7 and 9 give 8.
    // An all-lost region sent four echoes and received none.
    const struct {
        const char* address;
        std::vector<int> series;
        const char* latency;
        std::optional<std::chrono::microseconds> rtt;
        std::uint64_t sent, received, not_sent;
    } cases[] = {
        {"10.0.0.1", {30, kLost, 10, 20}, "20ms", 20ms, 4, 3, 0},
        {"10.0.0.2", {40, kLost, 11, kLost}, "25ms", 25500us, 4, 2, 0},
        {"10.0.0.3", {kLost, kLost, kLost, kLost}, "...", std::nullopt, 4, 0, 0},
        {"10.0.0.4", {kNotSent, kNotSent, kNotSent, kNotSent}, "...", std::nullopt, 0, 0, 4},
        {"10.0.0.5", {kNotSent, 7, kNotSent, 9}, "8ms", 8ms, 2, 2, 2},
        // Every planned probe of a host that does not resolve is not sent.
        {"unresolved.invalid", {}, "...", std::nullopt, 0, 0, 4},
    };
    RegionBoard board;
    std::vector<RegionBoard::Entry> entries;
    SeriesProbe probe;
    for (const auto& c : cases) {
        // Name, region and host are all the address string, so SCOPED_TRACE and first_region name
        // a case by its address.
        entries.push_back({c.address, c.address, c.address, ""});
        probe.series[c.address] = c.series;
    }
    const std::vector<RowId> rows = board.Reset(entries);
    TableStatus status;
    WorkerTracker tracker;
    SessionHistory history;
    // TCP connects to port 8443, four probes a region, each allowed up to 1500 ms.
    const ProbePlan plan{ProbeMethod::kTcpConnect, 8443, 4, 1500ms};
    MeasurementPass pass(board, status, probe, tracker, plan);
    pass.SetObserver(&history);
    pass.Run();
    ASSERT_TRUE(tracker.WaitIdle(10s));

    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.address);
        EXPECT_EQ(CellText(*board.Find(rows[i]), kColumnLatency), c.latency);
        EXPECT_EQ(board.Find(rows[i])->rtt, c.rtt);
        const std::optional<LatencyStatistics> statistics = history.Statistics(rows[i]);
        ASSERT_TRUE(statistics.has_value());
        EXPECT_EQ(statistics->sent, c.sent);
        // echoes_sent and sent agree here because SeriesProbe ends each echo right after sending
        // it.
        EXPECT_EQ(statistics->echoes_sent, c.sent);
        EXPECT_EQ(statistics->received, c.received);
        EXPECT_EQ(statistics->not_sent, c.not_sent);
    }
    const PassProblems problems = pass.LastPassProblems();
    EXPECT_EQ(history.Statistics(rows.back())->unresolved, 4u);
    EXPECT_EQ(problems.not_measured, 2);
    EXPECT_EQ(problems.first_region, "10.0.0.4");
    EXPECT_TRUE(problems.Finished());

    // Each region's probes go as planned, a spacing apart.
    std::map<std::string, std::vector<std::chrono::microseconds>> delays;
    for (const auto& [address, request] : probe.Requests()) {
        EXPECT_EQ(request.method, ProbeMethod::kTcpConnect);
        EXPECT_EQ(request.port, 8443);
        EXPECT_EQ(request.timeout, 1500ms);
        delays[address].push_back(request.delay);
    }
    for (auto& [address, requested] : delays) {
        // One region's probes may be requested in any order, so its delays are sorted before the
        // comparison.
        std::sort(requested.begin(), requested.end());
        EXPECT_EQ(requested, (std::vector<std::chrono::microseconds>{0ms, 5ms, 10ms, 15ms}))
            << address;
    }
}

// A host that loses some of a pass's probes has not stopped answering: only
// three passes in a row in which none was answered (or, after them, one in
// which any was) tell a change.
TEST(TestPassProbes, AHostStopsOrStartsAnsweringByWholePasses) {
    constexpr int kLost = SeriesProbe::kLost;
    RegionBoard board;
    const RowId row = board.Reset({{"region", "region", "10.0.0.1", ""}}).front();
    SeriesProbe probe;
    TableStatus status;
    WorkerTracker tracker;
    SessionHistory history;
    std::vector<StateChange::Kind> told;
    history.SetChangeListener([&](const StateChange& change) { told.push_back(change.kind); });
    MeasurementPass pass(board, status, probe, tracker,
                         ProbePlan{ProbeMethod::kIcmpEcho, 443, 3, 1s});
    pass.SetObserver(&history);
    // Passes 1 and 2 lose some echoes but each answers one, so nothing changes. Passes 3 to 5
    // answer none, and the third of them reports stopped answering. Pass 6 answers its last echo
    // and reports started answering.
    const std::vector<int> passes[] = {{5, kLost, 6},         {kLost, 7, kLost},
                                       {kLost, kLost, kLost}, {kLost, kLost, kLost},
                                       {kLost, kLost, kLost}, {kLost, kLost, 8}};
    for (const std::vector<int>& series : passes) {
        probe.series["10.0.0.1"] = series;
        pass.Run();
        ASSERT_TRUE(tracker.WaitIdle(10s));
    }
    EXPECT_EQ(told, (std::vector<StateChange::Kind>{StateChange::Kind::kStoppedAnswering,
                                                    StateChange::Kind::kStartedAnswering}));
    // Six passes of three echoes give 18 sent; the answers 5, 6, 7 and 8 make four received.
    EXPECT_EQ(history.Statistics(row)->sent, 18u);
    EXPECT_EQ(history.Statistics(row)->received, 4u);
}

}  // namespace
}  // namespace quillark
