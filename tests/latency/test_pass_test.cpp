/*
 * Tests TestPass against a MemoryListControl, a probe whose hosts and echo times come from maps,
 * and a status source whose labels come from a map. Each test adds rows that carry region and host
 * cells, starts a pass, waits on the WorkerTracker until every worker has finished, and then reads
 * back each row's address, latency, status, picture and colour. The fixture creates the row lock
 * before each test. It deletes the lock only after the workers are idle, so no worker outlives it.
 * The last tests start overlapping passes, or sort the list while every echo is held, to show that
 * each result lands in its own row.
 */
#include "latency/test_pass.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "latency/row_lock.h"
#include "listview/column_sort.h"
#include "listview/memory_list_control.h"
#include "listview/server_list_columns.h"
#include "support/probe_double.h"

namespace quillark {
namespace {

using namespace server_list;

using namespace std::chrono_literals;

// Hosts resolve by a table; echoes answer with a set time per address, -1 for none.
class TableProbe : public testing::ProbeDouble {
  public:
    // Host to address. A host that is missing resolves to the empty string, and that empty string
    // is what ends up in the row's address cell.
    std::map<std::string, std::string> addresses;
    // Address to answer time in ms. A missing address gives -1 (no answer), while 0 is a real
    // answer shown as "0ms".
    std::map<std::string, int> echo_ms;
    // Counts Answer calls. It is atomic because the pass's workers call Answer at the same time,
    // and mutable because Answer is const.
    mutable std::atomic<int> echoes{0};

    std::string Resolve(const std::string& host) const override {
        auto found = addresses.find(host);
        return found == addresses.end() ? std::string() : found->second;
    }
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
    bool fetch_result = true;

    // Counted so that each test can check that a whole pass fetches exactly once. fetch_result
    // decides whether the pass goes on.
    bool FetchRegionStatus() override {
        ++fetches;
        return fetch_result;
    }
    std::string LookupRegionStatus(const std::string& name) const override {
        auto found = labels.find(name);
        // Regions without a label read "unknown", as the gamma row in the first test expects.
        return found == labels.end() ? "unknown" : found->second;
    }
    Colour StatusColour(const std::string& label) const override {
        // Only "busy" is orange. Every other label, "unknown" included, is grey.
        return label == "busy" ? kOrange : kGrey;
    }
    static constexpr Colour kOrange{255, 128, 0};
    static constexpr Colour kGrey{128, 128, 128};
};

class TestPassTest : public ::testing::Test {
  protected:
    // The row lock must exist before any pass starts writing rows.
    void SetUp() override { row_lock::Create(); }
    void TearDown() override {
        // Waits for the workers before deleting the row lock, because a worker still running could
        // otherwise use a deleted lock.
        ASSERT_TRUE(tracker.WaitIdle(10s));
        row_lock::Delete();
    }
    // Rows start as kNotMeasured. Region and host are the only cells the pass reads: the region
    // for the status label, the host for resolving.
    RowId AddRow(const std::string& region, const std::string& host) {
        const RowId row = list.InsertRow("name", StatePicture::kNotMeasured);
        list.SetCellText(row, kColumnRegion, region);
        list.SetCellText(row, kColumnHost, host);
        return row;
    }

    MemoryListControl list;
    TableProbe probe;
    TableStatus status;
    WorkerTracker tracker;
};

// Three rows: two resolve and answer, and "nowhere.test" does not resolve. An unresolved row still
// gets its status label ("unknown", so grey), an empty address, "..." as latency and the kNoAnswer
// picture.
TEST_F(TestPassTest, EveryRowGetsAddressStatusLatencyPictureAndColour) {
    AddRow("alpha", "a.test");
    AddRow("beta", "b.test");
    AddRow("gamma", "nowhere.test");
    probe.addresses = {{"a.test", "10.0.0.1"}, {"b.test", "10.0.0.2"}};
    probe.echo_ms = {{"10.0.0.1", 0}, {"10.0.0.2", 36}};
    status.labels = {{"alpha", "busy"}, {"beta", "fine"}};

    TestPass pass(list, status, probe, tracker);
    pass.StartTestPass();
    ASSERT_TRUE(tracker.WaitIdle(10s));

    struct Expected {
        std::string address, latency, status;
        StatePicture picture;
        Colour colour;
    } expected[] = {
        {"10.0.0.1", "0ms", "busy", StatePicture::kAnswered, TableStatus::kOrange},
        {"10.0.0.2", "36ms", "fine", StatePicture::kAnswered, TableStatus::kGrey},
        {"", "...", "unknown", StatePicture::kNoAnswer, TableStatus::kGrey},
    };
    const std::vector<RowId> rows = list.RowIds();
    for (size_t i = 0; i < 3; ++i) {
        const Expected& e = expected[i];
        EXPECT_EQ(list.GetCellText(rows[i], kColumnAddress), e.address) << i;
        EXPECT_EQ(list.GetCellText(rows[i], kColumnLatency), e.latency) << i;
        EXPECT_EQ(list.GetCellText(rows[i], kColumnStatus), e.status) << i;
        EXPECT_EQ(list.GetStatePicture(rows[i]), e.picture) << i;
        EXPECT_EQ(list.GetRowColour(rows[i]), e.colour) << i;
    }
    // One fetch serves the whole pass, not one per row.
    EXPECT_EQ(status.fetches, 1);
}

// With no rows, the status is still fetched once, but no echo is ever sent.
TEST_F(TestPassTest, EmptyListFetchesButStartsNoWorker) {
    TestPass pass(list, status, probe, tracker);
    pass.StartTestPass();
    ASSERT_TRUE(tracker.WaitIdle(10s));
    EXPECT_EQ(status.fetches, 1);
    EXPECT_EQ(probe.echoes, 0);
}

// When the fetch fails, the pass stops before any echo, and the latency cell keeps its empty
// starting text.
TEST_F(TestPassTest, AFailedFetchEndsThePass) {
    const RowId row = AddRow("alpha", "a.test");
    status.fetch_result = false;
    TestPass pass(list, status, probe, tracker);
    pass.StartTestPass();
    ASSERT_TRUE(tracker.WaitIdle(10s));
    EXPECT_EQ(probe.echoes, 0);
    EXPECT_EQ(list.GetCellText(row, kColumnLatency), "");
}

TEST_F(TestPassTest, StartingAPassDropsTheOldRowColours) {
    const RowId row = AddRow("alpha", "a.test");
    // Red is set first so the check below shows that StartTestPass removed it.
    list.SetRowColour(row, Colour{255, 0, 0});
    status.fetch_result = false;
    TestPass pass(list, status, probe, tracker);
    pass.StartTestPass();
    // Checked without waiting for idle: clearing the colours happens inside StartTestPass itself,
    // even though the fetch then fails.
    EXPECT_EQ(list.GetRowColour(row), std::nullopt);
}

// Five passes are started back to back over 40 rows, so their workers overlap on the same rows.
// After idle, each row must still hold its own result and picture, not another row's or a
// half-written one.
TEST_F(TestPassTest, OverlappingPassesEndWithCompleteRows) {
    for (int i = 0; i < 40; ++i) {
        std::string host = "h" + std::to_string(i) + ".test";
        std::string address = "10.0.1." + std::to_string(i);
        AddRow("alpha", host);
        probe.addresses[host] = address;
        probe.echo_ms[address] = i;
    }
    status.labels = {{"alpha", "busy"}};
    TestPass pass(list, status, probe, tracker);
    for (int i = 0; i < 5; ++i) {
        pass.StartTestPass();
    }
    ASSERT_TRUE(tracker.WaitIdle(10s));
    const std::vector<RowId> rows = list.RowIds();
    for (size_t i = 0; i < rows.size(); ++i) {
        // Row i answers in i ms because echo_ms maps address 10.0.1.i to i. For example, row 7
        // must read "7ms".
        EXPECT_EQ(list.GetCellText(rows[i], kColumnLatency), std::to_string(i) + "ms");
        EXPECT_EQ(list.GetStatePicture(rows[i]), StatePicture::kAnswered);
    }
}

// Echoes that end only when the test says so, on a thread of their own: the
// pass is held with every echo in flight while the list is sorted under it.
class GatedProbe : public testing::ProbeDouble {
  public:
    // A missing address makes Open finish that echo with EchoResult::TimedOut().
    std::map<std::string, int> echo_ms;  // by address; missing: no answer

    // Joins the answering thread, whose lambda captures this, before the members it uses are
    // destroyed.
    ~GatedProbe() override {
        if (answering_.joinable()) {
            answering_.join();
        }
    }
    // Reports the echo as sent at once but keeps its done handler until Open. The time-out
    // argument is ignored. Each held echo wakes WaitForHeld.
    void StartEcho(const std::string& address, std::chrono::milliseconds,
                   EchoHandlers handlers) const override {
        handlers.sent();
        std::lock_guard lock(mutex_);
        held_.emplace_back(address, std::move(handlers.done));
        changed_.notify_all();
    }
    void WaitForHeld(std::size_t count) const {
        std::unique_lock lock(mutex_);
        // Blocks until at least count echoes are held. The sort test waits for all 12, so every
        // echo is in flight before the list moves.
        changed_.wait(lock, [&] { return held_.size() >= count; });
    }
    // Ends every held echo, last first, on another thread.
    void Open() {
        // The mutex is held for the whole loop, and echoes are finished in reverse order of
        // arrival, so results come back in a different order than they were started.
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

// Twelve rows are named 'a' to 'l'. Every echo is held, the list is sorted by name twice (the
// second sort is descending, so every row changes position), and only then are the echoes
// released. Each result must follow its row, not the position the row had when its echo started.
TEST_F(TestPassTest, ASortDuringThePassLeavesEveryResultInItsOwnRow) {
    GatedProbe gated;
    // Region i: host 10.0.2.i; even regions answer in i ms, odd ones never;
    // regions alternate between two states with two colours.
    constexpr int kRegions = 12;
    for (int i = 0; i < kRegions; ++i) {
        const std::string address = "10.0.2." + std::to_string(i);
        const RowId row = AddRow("r" + std::to_string(i), address);
        list.SetCellText(row, kColumnName, std::string(1, static_cast<char>('a' + i)));
        status.labels["r" + std::to_string(i)] = i % 3 == 0 ? "busy" : "fine";
        if (i % 2 == 0) {
            gated.echo_ms[address] = 100 + i;
        }
    }
    TestPass pass(list, status, gated, tracker);
    pass.StartTestPass();
    gated.WaitForHeld(kRegions);
    SortState sort;
    sort.SortListByColumn(list, kColumnName, SortType::kText);  // ascending
    sort.SortListByColumn(list, kColumnName, SortType::kText);  // descending: every row moves
    gated.Open();
    ASSERT_TRUE(tracker.WaitIdle(10s));

    // After the descending sort, the last name, 'l' (region 11), comes first.
    ASSERT_EQ(list.GetCellText(list.RowIds().front(), kColumnName), "l");
    for (const RowId row : list.RowIds()) {
        // The name letter gives back the region index. For example, 'l' - 'a' is 11.
        const int i = list.GetCellText(row, kColumnName)[0] - 'a';
        const bool answers = i % 2 == 0;
        SCOPED_TRACE("region " + std::to_string(i));
        EXPECT_EQ(list.GetCellText(row, kColumnAddress), "10.0.2." + std::to_string(i));
        // Even regions answer in 100 + i ms, so region 4 reads "104ms". Odd regions time out and
        // read "...".
        EXPECT_EQ(list.GetCellText(row, kColumnLatency),
                  answers ? std::to_string(100 + i) + "ms" : "...");
        EXPECT_EQ(list.GetStatePicture(row),
                  answers ? StatePicture::kAnswered : StatePicture::kNoAnswer);
        EXPECT_EQ(list.GetCellText(row, kColumnStatus), i % 3 == 0 ? "busy" : "fine");
        // Regions 0, 3, 6 and 9 are "busy" and orange. Region 3 shows that a row with no answer
        // still gets its status colour.
        EXPECT_EQ(list.GetRowColour(row), i % 3 == 0 ? TableStatus::kOrange : TableStatus::kGrey);
    }
}

}  // namespace
}  // namespace quillark
