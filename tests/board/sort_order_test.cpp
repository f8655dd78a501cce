/*
 * Checks SortOrder, the ordering rows are sorted by: Flip(column) picks the column and toggles the
 * direction, Ascending and ArrowOf report that state, and Less compares two Regions on the chosen
 * column. The tests sort copies with std::stable_sort through Less, so regions that compare equal
 * keep their input order in either direction. They fix how missing latencies and unreadable
 * addresses rank, the strict rules of DottedAddressNumber, and that names go through a collator
 * rather than byte order.
 */
#include "board/sort_order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "board/region_board.h"

namespace quillark {
namespace {

using namespace std::chrono_literals;
using namespace server_list;

// Sets only the latency fields and the name that the results are read back by.
Region WithLatency(const std::string& name, std::optional<std::chrono::microseconds> rtt,
                   LatencyState outcome, bool scanning = false) {
    Region region;
    region.display_name = name;
    region.rtt = rtt;
    region.outcome = outcome;
    region.scanning = scanning;
    return region;
}

Region WithAddress(const std::string& address) {
    Region region;
    // An empty address is listed as "(none)" so it can be found in the sorted names.
    region.display_name = address.empty() ? "(none)" : address;
    region.address = address;
    return region;
}

std::vector<std::string> NamesSorted(std::vector<Region> regions, const SortOrder& order) {
    // stable_sort keeps tied regions in input order, which the expected lists rely on.
    std::stable_sort(regions.begin(), regions.end(),
                     [&](const Region& a, const Region& b) { return order.Less(a, b); });
    std::vector<std::string> names;
    for (const Region& region : regions) {
        names.push_back(region.display_name);
    }
    return names;
}

TEST(SortOrderTest, LatencyWithoutAMeasurementSortsAsInfinitelySlow) {
    // "scanning" holds a 5 ms answer yet ranks with the unmeasured rows, so a row being scanned
    // sorts as having no measurement.
    const std::vector<Region> regions = {
        WithLatency("no answer", std::nullopt, LatencyState::kNoAnswer),
        WithLatency("36ms", 36ms, LatencyState::kAnswered),
        WithLatency("scanning", 5ms, LatencyState::kAnswered, true),
        WithLatency("unmeasured", std::nullopt, LatencyState::kNotMeasured),
        WithLatency("0ms", 0us, LatencyState::kAnswered),
        WithLatency("1000ms", 1000ms, LatencyState::kAnswered),
    };
    SortOrder order;
    // The first Flip on a fresh order makes it ascending.
    order.Flip(kColumnLatency);
    ASSERT_TRUE(order.Ascending());
    EXPECT_EQ(
        NamesSorted(regions, order),
        (std::vector<std::string>{"0ms", "36ms", "1000ms", "no answer", "scanning", "unmeasured"}));
    order.Flip(kColumnLatency);
    // Descending is not ascending reversed: the three tied rows stay in input order, now at the
    // top.
    EXPECT_EQ(
        NamesSorted(regions, order),
        (std::vector<std::string>{"no answer", "scanning", "unmeasured", "1000ms", "36ms", "0ms"}));
}

TEST(SortOrderTest, AddressesCompareAsNumbersAndNoneGoesLast) {
    const std::vector<Region> regions = {
        WithAddress("127.2.0.1"),   WithAddress(""),
        WithAddress("127.10.0.1"),  WithAddress("127.1.0.1"),
        WithAddress("127.100.0.1"), WithAddress("14.17.32.211"),
        WithAddress("1.2.3"),       WithAddress("255.255.255.255"),
    };
    SortOrder order;
    order.Flip(kColumnAddress);
    EXPECT_EQ(NamesSorted(regions, order),
              (std::vector<std::string>{"14.17.32.211", "127.1.0.1", "127.2.0.1", "127.10.0.1",
                                        "127.100.0.1", "255.255.255.255", "(none)", "1.2.3"}));
    order.Flip(kColumnAddress);
    EXPECT_EQ(NamesSorted(regions, order),
              (std::vector<std::string>{"(none)", "1.2.3", "255.255.255.255", "127.100.0.1",
                                        "127.10.0.1", "127.2.0.1", "127.1.0.1", "14.17.32.211"}));
}

TEST(SortOrderTest, DottedAddressNumbers) {
    using namespace std::string_view_literals;
    // A valid text is exactly four parts of one to three decimal digits, each at most 255, with
    // nothing around them; "0001" is refused for its length though its value is 1, and the sv
    // literal keeps the trailing NUL in the text.
    const struct {
        std::string_view text;
        std::optional<std::uint32_t> number;
    } cases[] = {
        {"14.17.32.211", 0x0E1120D3},
        {"0.0.0.0", 0},
        {"255.255.255.255", 0xFFFFFFFF},
        {"001.02.3.000", 0x01020300},  // leading zeros are decimal, not octal
        {"256.1.2.3", std::nullopt},
        {"1.2.3.1000", std::nullopt},
        {"0001.2.3.4", std::nullopt},
        {"1.2.3", std::nullopt},
        {"1.2.3.4.", std::nullopt},
        {"1..2.3", std::nullopt},
        {".1.2.3", std::nullopt},
        {" 1.2.3.4", std::nullopt},
        {"1.2.3.4 ", std::nullopt},
        {"+1.2.3.4", std::nullopt},
        {"-1.2.3.4", std::nullopt},
        {"1.2.3.4\0"sv, std::nullopt},
        {"0x1.2.3.4", std::nullopt},
        {"99999999999.1.2.3", std::nullopt},
        {"", std::nullopt},
        {"Scaning...", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DottedAddressNumber(c.text), c.number) << c.text;
    }
}

TEST(SortOrderTest, TextByTheChineseCollator) {
    std::vector<Region> regions(4);
    // Expected: Latin first, then the Chinese names by the pinyin of their first characters; by
    // code point, 祖 (U+7956) would come before 艾 and 诺.
    const char* names[] = {"祖安", "诺克萨斯", "Zeta", "艾欧尼亚"};
    for (size_t i = 0; i < regions.size(); ++i) {
        regions[i].display_name = names[i];
    }
    SortOrder order;
    order.Flip(kColumnName);
    EXPECT_EQ(NamesSorted(regions, order),
              (std::vector<std::string>{"Zeta", "艾欧尼亚", "诺克萨斯", "祖安"}));
}

// Every sort flips the direction, whatever the column, and the arrow shows
// the way the rows run on the sorted column alone.
TEST(SortOrderTest, EverySortFlipsAndTheArrowShowsTheDirection) {
    SortOrder order;
    // A fresh order shows no arrow.
    EXPECT_EQ(order.ArrowOf(kColumnName), SortArrow::kNone);
    const struct {
        int column;
        bool ascending;
        SortArrow arrow;
    } steps[] = {
        {kColumnName, true, SortArrow::kUp},     // the sort after loading
        {kColumnName, false, SortArrow::kDown},  // a click on the same column
        {kColumnLatency, true, SortArrow::kUp},  // another column: the flip goes on
        {kColumnLatency, false, SortArrow::kDown}, {kColumnHost, true, SortArrow::kUp},
    };
    for (const auto& step : steps) {
        // Flip toggles the direction even when the column changes, so after a descending name sort
        // the first latency sort is ascending.
        order.Flip(step.column);
        EXPECT_EQ(order.Ascending(), step.ascending) << step.column;
        for (int column = 0; column < kColumnCount; ++column) {
            // Only the most recently flipped column carries an arrow.
            EXPECT_EQ(order.ArrowOf(column), column == step.column ? step.arrow : SortArrow::kNone);
        }
    }
}

}  // namespace
}  // namespace quillark
