/*
 * Tests the JSON views of a session's history: per-region statistics worked out from recorded
 * echoes, the cursor that gives each printed pass only the state changes not given out before, and
 * UTC timestamp text. Measure turns Echo rows into LatencySamples in a SessionHistory.
 * HistorySnapshot::Take then freezes it at a chosen detail level before HistoryJson or
 * StateChangeCursor reads it.
 */
#include "cli/history_json.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "cli/history_snapshot.h"
#include "cli/list_printer.h"
#include "cli/state_change_cursor.h"
#include "history/session_history.h"

namespace quillark {
namespace {

using Json = nlohmann::json;

// 2024-05-01T08:30:00.250Z plus `seconds`.
std::chrono::system_clock::time_point At(int seconds) {
    // The base is given in milliseconds so that its quarter second survives and IsoTime's
    // millisecond field can be checked.
    return std::chrono::system_clock::time_point(std::chrono::milliseconds(1'714'552'200'250) +
                                                 std::chrono::seconds(seconds));
}

// An echo at `second`: its round-trip time in microseconds (-1: lost, -2: the
// host did not resolve) and the state shown.
struct Echo {
    int second;
    std::int64_t rtt_us;
    const std::string& state;
};

void Measure(SessionHistory& history, RowId row, const std::vector<Echo>& echoes) {
    for (const Echo& echo : echoes) {
        // The whole-millisecond field truncates, so 12'250 µs becomes 12; lost and unresolved
        // echoes both get -1, the fourth field is false only for -2, and the full microseconds go
        // last.
        LatencySample sample{At(echo.second),
                             echo.rtt_us < 0 ? -1 : static_cast<int>(echo.rtt_us / 1000),
                             echo.state, echo.rtt_us != -2, echo.rtt_us};
        // The unresolved flag is set apart from the constructor, so a -2 echo is marked both ways.
        sample.unresolved = echo.rtt_us == -2;
        history.Measured(row, sample);
    }
}

TEST(HistoryJson, EachRegionGetsItsSessionStatisticsToTheMicrosecond) {
    SessionHistory history;
    // A spike between two losses, the last echo lost.
    Measure(history, RowId{1},
            {{0, 12'250, "维护"},
             {1, -1, "维护"},
             {2, 480'000, "正常"},
             {3, 14'000, "正常"},
             {4, -1, "拥挤"}});
    Measure(history, RowId{2}, {{0, 52, "正常"}});
    Measure(history, RowId{3}, {{0, -1, "停机"}, {1, -2, "停机"}});
    // Counts detail is enough for statistics; state changes are not needed here.
    const HistorySnapshot snapshot =
        HistorySnapshot::Take(history, HistorySnapshot::Detail::kCounts);

    // Row 1 worked through: three answers of 12.25, 480 and 14 ms give a mean of 506.25 / 3 =
    // 168.75, and 2 lost of 5 give 40 %; row 2's 52 µs shows as 0.052, not 0; row 3's unresolved
    // echo counts as not sent, so only 1 is sent.
    const struct {
        RowId row;
        Json statistics;
    } cases[] = {
        {RowId{1},
         {{"sent", 5},
          {"received", 3},
          {"lost", 2},
          {"not_sent", 0},
          {"unresolved", 0},
          {"loss_percent", 40.0},
          {"min_ms", 12.25},
          {"avg_ms", 168.75},
          {"max_ms", 480.0},
          // 467.75 / 16, then moved by (466 - J) / 16.
          {"jitter_ms", 56.532}}},
        {RowId{2},
         {{"sent", 1},
          {"received", 1},
          {"lost", 0},
          {"not_sent", 0},
          {"unresolved", 0},
          {"loss_percent", 0.0},
          {"min_ms", 0.052},
          {"avg_ms", 0.052},
          {"max_ms", 0.052},
          {"jitter_ms", 0.0}}},
        // Never answered: no time at all, rather than 0 ms.
        {RowId{3},
         {{"sent", 1},
          {"received", 0},
          {"lost", 1},
          {"not_sent", 1},
          {"unresolved", 1},
          {"loss_percent", 100.0},
          {"min_ms", nullptr},
          {"avg_ms", nullptr},
          {"max_ms", nullptr},
          {"jitter_ms", nullptr}}},
    };
    for (const auto& c : cases) {
        const RegionSummary* summary = snapshot.Find(c.row);
        ASSERT_NE(summary, nullptr);
        // The dump and parse round trip compares the JSON as it is written, with numbers as a
        // reader would parse them.
        EXPECT_EQ(Json::parse(HistoryJson::Statistics(*summary).dump()), c.statistics)
            << static_cast<int>(c.row);
    }
    // A summary with no samples at all also gives null instead of zero times.
    EXPECT_EQ(Json::parse(HistoryJson::Statistics(RegionSummary{}).dump())["min_ms"], nullptr);
}

// With --interval each pass's line carries the state changes since the line
// before, so that a log of the lines holds each change once.
TEST(StateChangeCursor, EachPrintedPassCarriesOnlyTheNewChanges) {
    RegionBoard board;
    SessionHistory history;
    // Reset returns the ids of the new rows in the order the regions are given.
    const std::vector<RowId> rows =
        board.Reset({{"电信01区 ", "", "", ""}, {"电信02区 ", "", "", ""}});
    StateChangeCursor cursor;
    // Each take snapshots the history with its state changes and asks the cursor for those not yet
    // taken, written as server from>to with the server name's padding gone.
    auto take = [&] {
        const HistorySnapshot snapshot =
            HistorySnapshot::Take(history, HistorySnapshot::Detail::kWithStateChanges);
        std::vector<std::string> taken;
        for (const PrintedChange& printed : cursor.TakeNew(board.Snapshot(), snapshot)) {
            taken.push_back(printed.server + " " + printed.change.from + ">" + printed.change.to);
        }
        return taken;
    };
    using Taken = std::vector<std::string>;

    Measure(history, rows[0], {{0, 5000, "维护"}});
    Measure(history, rows[1], {{0, 5000, "正常"}});
    EXPECT_EQ(take(), Taken{});  // a first state is no change

    // Region 1 changes at second 10 and region 2 at second 5, so region 2's change comes first
    // although it was measured second.
    Measure(history, rows[0], {{10, 5000, "正常"}});
    Measure(history, rows[1], {{5, 5000, "拥挤"}});
    // Oldest first, whichever region.
    EXPECT_EQ(take(), (Taken{"电信02区 正常>拥挤", "电信01区 维护>正常"}));
    // A take with nothing new measured returns nothing, so the cursor remembers what it handed
    // out.
    EXPECT_EQ(take(), Taken{});

    // Two changes of one region in a single pass both appear, in time order.
    Measure(history, rows[1], {{20, 5000, "满载"}, {30, 5000, "拥挤"}});
    EXPECT_EQ(take(), (Taken{"电信02区 拥挤>满载", "电信02区 满载>拥挤"}));
    EXPECT_EQ(take(), Taken{});
}

TEST(HistoryJson, IsoTimeIsUtcWithMillisecondsOnBothSidesOfTheEpoch) {
    using std::chrono::milliseconds;
    const struct {
        std::int64_t ms;
        const char* text;
    } cases[] = {
        {0, "1970-01-01T00:00:00.000Z"},
        {1'714'552'200'250, "2024-05-01T08:30:00.250Z"},
        {-1, "1969-12-31T23:59:59.999Z"},
        // Before the Windows epoch too: the calendar, not the C library, decides.
        {-11'676'096'000'000, "1600-01-01T00:00:00.000Z"},
    };
    // Before the epoch the time must round down to the earlier second: -1 ms is 999 ms into the
    // last second before it, not a negative millisecond field.
    for (const auto& c : cases) {
        EXPECT_EQ(HistoryJson::IsoTime(std::chrono::system_clock::time_point(milliseconds(c.ms))),
                  c.text);
    }
}

}  // namespace
}  // namespace quillark
