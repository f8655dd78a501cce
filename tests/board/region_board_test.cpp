/*
 * Exercises the row store: Reset hands out one RowId per entry in entry order, writes go through
 * those ids and return false once a later Reset has dropped them, and Snapshot returns a version
 * number with the current records. A write bumps the version and calls the change listener once,
 * while rewriting an equal value leaves the version alone. A snapshot taken earlier keeps showing
 * the records as they were. The tests also fix how state labels map to states and colours and
 * where labels and names are cut. They check that Sort keeps each id with its record and is
 * stable, and that snapshots stay whole while several threads write.
 */
#include "board/region_board.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace quillark {
namespace {

using namespace std::chrono_literals;
using namespace server_list;

// Expected text colours; which state gets which colour is fixed by the table in
// ColourFollowsTheStateAndClearsAtAPassStart.
constexpr Colour kBlack{0, 0, 0};
constexpr Colour kOrange{255, 128, 0};
constexpr Colour kRed{255, 0, 0};
constexpr Colour kGrey{128, 128, 128};

// Entries run display name, region name, host, then a fourth text; for the name "y" the host is
// "y.test", which the host-column checks rely on.
RegionBoard::Entry EntryNamed(const std::string& name) {
    return {name, name + " region", name + ".test", "正在查询服务器物理归属地..."};
}

class RegionBoardTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Counts listener calls so a test can check that one write notifies exactly once.
        board.SetChangeListener([this] { ++notified; });
        // Every fixture test starts from three rows a, b and c, their ids kept in entry order.
        ids = board.Reset({EntryNamed("a"), EntryNamed("b"), EntryNamed("c")});
    }
    // Dereferences Find's result, which is nullptr for an id no longer on the board, so this
    // helper is only for live ids.
    std::string Cell(RowId id, int column) const { return CellText(*board.Find(id), column); }

    RegionBoard board;
    std::vector<RowId> ids;
    std::atomic<int> notified{0};
};

TEST_F(RegionBoardTest, ResetGivesFreshIdentitiesInOrder) {
    const std::vector<RowId> again = board.Reset({EntryNamed("x"), EntryNamed("y")});
    ASSERT_EQ(again.size(), 2u);
    for (RowId old : ids) {
        // Ids from the first Reset are unknown after the second, and writes to them fail rather
        // than land on a new row.
        EXPECT_EQ(board.Find(old), nullptr);
        EXPECT_FALSE(board.SetAddress(old, "10.0.0.1")) << "a write for a region that is gone";
    }
    EXPECT_EQ(board.Ids(), again);
    EXPECT_EQ(Cell(again[0], kColumnName), "x");
    EXPECT_EQ(Cell(again[1], kColumnHost), "y.test");
    // A fresh record has neither a latency picture nor a colour.
    EXPECT_EQ(PictureOf(*board.Find(again[0])), StatePicture::kNotMeasured);
    EXPECT_EQ(TextColourOf(*board.Find(again[0])), std::nullopt);
}

// One write per field: what each shows, and that it alone changes the record.
TEST_F(RegionBoardTest, EachWriteShowsInItsColumnAndRaisesTheVersion) {
    // Each case names one write, the column it shows in, and the text, latency picture and colour
    // the written record must have afterwards.
    struct Case {
        const char* name;
        std::function<bool(RegionBoard&, RowId)> write;
        int column;
        // For "answer", 23 999 µs shows as "23ms", so latency is cut down to whole milliseconds,
        // not rounded; 0 µs is still an answer ("0ms", kAnswered), unlike no answer, which shows
        // "...".
        std::string text;
        StatePicture picture;
        std::optional<Colour> colour;
    } cases[] = {
        {"address", [](RegionBoard& b, RowId r) { return b.SetAddress(r, "10.0.0.7"); },
         kColumnAddress, "10.0.0.7", StatePicture::kNotMeasured, std::nullopt},
        {"scanning", [](RegionBoard& b, RowId r) { return b.StartEcho(r); }, kColumnLatency,
         "Scaning...", StatePicture::kNotMeasured, std::nullopt},
        {"state", [](RegionBoard& b, RowId r) { return b.SetState(r, "拥挤"); }, kColumnStatus,
         "拥挤", StatePicture::kNotMeasured, std::nullopt},
        {"answer", [](RegionBoard& b, RowId r) { return b.SetEchoResult(r, 23'999us); },
         kColumnLatency, "23ms", StatePicture::kAnswered, std::nullopt},
        {"zero", [](RegionBoard& b, RowId r) { return b.SetEchoResult(r, 0us); }, kColumnLatency,
         "0ms", StatePicture::kAnswered, std::nullopt},
        {"no answer", [](RegionBoard& b, RowId r) { return b.SetEchoResult(r, std::nullopt); },
         kColumnLatency, "...", StatePicture::kNoAnswer, std::nullopt},
        {"colour", [](RegionBoard& b, RowId r) { return b.ShowStateColour(r); }, kColumnLatency, "",
         StatePicture::kNotMeasured, kGrey},
        {"location", [](RegionBoard& b, RowId r) { return b.SetLocation(r, "中国 上海"); },
         kColumnLocation, "中国 上海", StatePicture::kNotMeasured, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh Reset per case keeps the cases apart: rows[1] is written and rows[0] serves as
        // the control.
        const std::vector<RowId> rows = board.Reset({EntryNamed("a"), EntryNamed("b")});
        const BoardSnapshot before = board.Snapshot();
        const int notified_before = notified;
        ASSERT_TRUE(c.write(board, rows[1]));
        const BoardSnapshot after = board.Snapshot();
        EXPECT_GT(after.version, before.version);
        EXPECT_EQ(notified, notified_before + 1);
        EXPECT_EQ(after.regions[0], before.regions[0]) << "the other record is untouched";
        EXPECT_NE(after.regions[1], before.regions[1]);
        EXPECT_EQ(CellText(*after.regions[1], c.column), c.text);
        EXPECT_EQ(PictureOf(*after.regions[1]), c.picture);
        EXPECT_EQ(TextColourOf(*after.regions[1]), c.colour);
        // The snapshot taken before keeps showing the record as it was.
        if (!c.text.empty()) {
            // Skipped when the expected text is empty, as in the colour case, whose write changes
            // no text.
            EXPECT_NE(CellText(*before.regions[1], c.column), c.text);
        }

        // The identical write still returns true, so true means the row exists, not that anything
        // changed.
        ASSERT_TRUE(c.write(board, rows[1]));
        EXPECT_EQ(board.Snapshot().version, after.version)
            << "writing the same value again changes nothing";
    }
}

TEST_F(RegionBoardTest, ColourFollowsTheStateAndClearsAtAPassStart) {
    // Labels must match whole: a trailing space or an empty label gives kOther. Only normal, busy
    // and full get black, orange and red; every other state is grey.
    const struct {
        const char* label;
        AdvertisedState state;
        Colour colour;
    } cases[] = {
        {"正常", AdvertisedState::kNormal, kBlack},
        {"拥挤", AdvertisedState::kBusy, kOrange},
        {"满载", AdvertisedState::kFull, kRed},
        {"维护", AdvertisedState::kMaintenance, kGrey},
        {"停机", AdvertisedState::kStopped, kGrey},
        {"未知状态", AdvertisedState::kUnknown, kGrey},
        {"开放注册", AdvertisedState::kOther, kGrey},
        {"正常 ", AdvertisedState::kOther, kGrey},
        {"", AdvertisedState::kOther, kGrey},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        board.SetState(ids[0], c.label);
        // The colour comes from ShowStateColour reading the stored state; SetState alone leaves it
        // unset, as the "state" case above shows.
        board.ShowStateColour(ids[0]);
        EXPECT_EQ(board.Find(ids[0])->state, c.state);
        EXPECT_EQ(TextColourOf(*board.Find(ids[0])), c.colour);
        // The same row serves every case, so clearing here leaves it uncoloured for the next one.
        board.ClearColours();
        EXPECT_EQ(TextColourOf(*board.Find(ids[0])), std::nullopt);
    }
}

TEST(AdvertisedStateTest, LabelsAreCappedAtACharacterBoundary) {
    EXPECT_EQ(CapLabel("正常"), "正常");
    const std::string long_label(400, 'x');
    // A label of one-byte characters is cut to exactly the cap.
    EXPECT_EQ(CapLabel(long_label).size(), kMaxStateLabelBytes);
    // 22 three-byte characters: 66 bytes; the cut may not split the 22nd.
    std::string chinese;
    for (int i = 0; i < 22; ++i) {
        chinese += "满";
    }
    // The expected 63 bytes are 21 whole characters: the cut backs off to a character start
    // instead of landing inside one.
    EXPECT_EQ(CapLabel(chinese), chinese.substr(0, 63));

    RegionBoard board;
    const RowId row = board.Reset({EntryNamed("a")})[0];
    // SetState stores the capped label, and a label matching no known state counts as kOther.
    board.SetState(row, long_label);
    EXPECT_EQ(board.Find(row)->state_label.size(), kMaxStateLabelBytes);
    EXPECT_EQ(board.Find(row)->state, AdvertisedState::kOther);
}

TEST(RegionBoardNamesTest, HostileNamesAreCappedWhereTheyEnterTheBoard) {
    // A 10 MiB region name would be repeated on every line of every page.
    const std::string huge(std::size_t{10} << 20, 'x');
    std::string chinese;
    for (int i = 0; i < 30; ++i) {
        chinese += "艾";
    }
    RegionBoard board;
    const RowId row = board.Reset({{huge, chinese, "127.0.0.2", ""}})[0];
    // An ASCII name is cut to exactly kMaxNameBytes, and the host is kept as given.
    EXPECT_EQ(board.Find(row)->display_name, huge.substr(0, RegionBoard::kMaxNameBytes));
    EXPECT_EQ(board.Find(row)->region_name, chinese.substr(0, 63));  // 21 whole characters
    EXPECT_EQ(board.Find(row)->host, "127.0.0.2");
}

// Two passes overlap: the second starts its echo before the first's ends.
// Each write replaces the previous, whichever pass made it, and the row ends
// with the later result.
TEST_F(RegionBoardTest, OverlappingPassesEndWithTheLastWrite) {
    const RowId row = ids[1];
    board.SetAddress(row, "10.0.0.1");
    board.StartEcho(row);  // pass 1
    // Address, echo and state are separate fields, so pass 2's SetState replaces pass 1's before
    // any result arrives.
    board.SetState(row, "正常");
    board.ClearColours();  // pass 2 starts
    board.SetAddress(row, "10.0.0.2");
    board.StartEcho(row);
    board.SetState(row, "满载");
    board.SetEchoResult(row, 5ms);  // pass 1's answer
    board.ShowStateColour(row);
    // A result is taken whichever StartEcho it answers; the red comes from the state pass 2 set.
    EXPECT_EQ(Cell(row, kColumnLatency), "5ms");
    EXPECT_EQ(TextColourOf(*board.Find(row)), kRed) << "the colour of the state shown";
    board.SetEchoResult(row, std::nullopt);  // pass 2 hears nothing
    board.ShowStateColour(row);
    EXPECT_EQ(Cell(row, kColumnLatency), "...");
    // A missing answer clears the stored rtt as well as the shown text.
    EXPECT_EQ(board.Find(row)->rtt, std::nullopt);
    EXPECT_EQ(PictureOf(*board.Find(row)), StatePicture::kNoAnswer);
    EXPECT_EQ(Cell(row, kColumnAddress), "10.0.0.2");
}

// A sort between two writes sends neither to another region.
TEST_F(RegionBoardTest, SortBetweenWritesKeepsEachWriteWithItsRegion) {
    // Writes find rows by RowId, not position: ids[0] stays "a" before and after the sort.
    board.SetEchoResult(ids[0], 30ms);
    // Descending by name turns a, b, c into c, b, a, so ids[2] ("c") moves to the top.
    board.Sort([](const Region& a, const Region& b) { return a.display_name > b.display_name; });
    board.SetEchoResult(ids[2], 10ms);
    const BoardSnapshot snapshot = board.Snapshot();
    ASSERT_EQ(snapshot.regions.size(), 3u);
    EXPECT_EQ(snapshot.regions[0]->display_name, "c");
    EXPECT_EQ(CellText(*snapshot.regions[0], kColumnLatency), "10ms");
    EXPECT_EQ(snapshot.regions[2]->display_name, "a");
    EXPECT_EQ(CellText(*snapshot.regions[2], kColumnLatency), "30ms");
    // Ids() lists ids in the current display order.
    EXPECT_EQ(board.Ids(), (std::vector<RowId>{ids[2], ids[1], ids[0]}));
}

// More rows than an insertion sort handles alone, all with equal keys.
TEST(RegionBoardSortTest, EqualKeysKeepTheirOrder) {
    RegionBoard board;
    std::vector<RegionBoard::Entry> entries;
    for (int i = 0; i < 40; ++i) {
        // Even indices are "same" and odd ones "other"; "other" sorts first byte-wise.
        entries.push_back(EntryNamed(i % 2 == 0 ? "same" : "other"));
    }
    const std::vector<RowId> ids = board.Reset(entries);
    board.Sort([](const Region& a, const Region& b) { return a.display_name < b.display_name; });
    // Expected: the 20 "other" ids in their original order, then the 20 "same" ids in theirs, so
    // Sort must keep equal keys in place.
    std::vector<RowId> expected;
    for (int i = 1; i < 40; i += 2) {
        expected.push_back(ids[static_cast<size_t>(i)]);
    }
    for (int i = 0; i < 40; i += 2) {
        expected.push_back(ids[static_cast<size_t>(i)]);
    }
    EXPECT_EQ(board.Ids(), expected);
}

// Writers on many threads while a reader takes snapshots: every snapshot is
// whole (run under ThreadSanitizer to see the locking).
TEST(RegionBoardThreadsTest, SnapshotsAreConsistentWhileWritersRun) {
    RegionBoard board;
    std::vector<RegionBoard::Entry> entries(64, EntryNamed("r"));
    const std::vector<RowId> ids = board.Reset(entries);
    std::atomic<bool> done{false};
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t) {
        writers.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                // Thread t writes only rows t, t+4, …, t+60, so writers never share a row; i from
                // 0 to 15 already covers all 16, so every row gets written.
                const RowId row = ids[static_cast<size_t>((i * 4 + t) % 64)];
                board.StartEcho(row);
                // At i = 0 the result is 0 µs, which still counts as an answer.
                board.SetEchoResult(row, std::chrono::microseconds(i * 1000));
                board.ShowStateColour(row);
            }
        });
    }
    std::uint64_t last_version = 0;
    std::thread reader([&] {
        while (!done) {
            const BoardSnapshot snapshot = board.Snapshot();
            // The row count stays fixed because no Reset runs while writers are active.
            EXPECT_EQ(snapshot.regions.size(), 64u);
            // Versions seen by the reader must never decrease.
            EXPECT_GE(snapshot.version, last_version);
            last_version = snapshot.version;
            for (const auto& region : snapshot.regions) {
                // rtt and outcome must change together: no snapshot may show one updated without
                // the other.
                EXPECT_EQ(region->rtt.has_value(), region->outcome == LatencyState::kAnswered);
            }
        }
    });
    for (std::thread& writer : writers) {
        writer.join();
    }
    done = true;
    reader.join();
    for (RowId row : ids) {
        // Each row's last write sequence ends with SetEchoResult and ShowStateColour, so none may
        // be left scanning.
        EXPECT_FALSE(board.Find(row)->scanning);
    }
}

}  // namespace
}  // namespace quillark
