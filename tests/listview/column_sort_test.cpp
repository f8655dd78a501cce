/*
 * Tests the sort_numbers helpers, which read numbers the way atof and atoi do, write them the way
 * %.13g does and fold full-width GBK forms, together with SortTypeForColumn, which picks a sort
 * type per header column. The main subject is SortState::SortListByColumn on a MemoryListControl.
 * Each call flips one direction flag that all columns share, records the column and type, and
 * reorders the rows by that column's cells. It moves colours and pictures along with their rows
 * and sets the clicked column's header arrow. Names are GBK byte strings made by the _gbk literal.
 * Later tests cover the process-wide sort state and sorts that run alongside writes from other
 * threads.
 */
#include "listview/column_sort.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "listview/memory_list_control.h"
#include "listview/server_list_columns.h"
#include "listview/sort_numbers.h"
#include "platform/gbk_literal.h"

namespace quillark {
namespace {

using namespace literals;
using server_list::kColumnAddress;
using server_list::kColumnHost;
using server_list::kColumnLatency;
using server_list::kColumnName;

// Returns the column's cells in the list's current row order, so it reflects any sort.
std::vector<std::string> Column(MemoryListControl& list, int column) {
    std::vector<std::string> texts;
    for (const RowId row : list.RowIds()) {
        texts.push_back(list.GetCellText(row, column));
    }
    return texts;
}

std::string CellAt(MemoryListControl& list, int position, int column) {
    // Maps a position to a RowId through RowIds(). at() throws if the position is past the end.
    return list.GetCellText(list.RowIds().at(static_cast<size_t>(position)), column);
}

RowId AddRow(MemoryListControl& list, const std::string& name, const std::string& host,
             const std::string& address, const std::string& latency) {
    const RowId row = list.InsertRow(name, StatePicture::kNotMeasured);
    list.SetCellText(row, kColumnHost, host);
    list.SetCellText(row, kColumnAddress, address);
    list.SetCellText(row, kColumnLatency, latency);
    return row;
}

// Reads the arrows of columns 0 to 6 as ints. The expectations below read 0 for ascending, 1 for
// descending and -1 for columns without an arrow.
std::vector<int> ColumnImages(MemoryListControl& list) {
    std::vector<int> images;
    for (int column = 0; column < 7; ++column) {
        images.push_back(static_cast<int>(list.GetColumnArrow(column)));
    }
    return images;
}

TEST(SortNumbers, ReadsNumbersAsAtofDoes) {
    struct Case {
        std::string text;
        double expected;
    } cases[] = {
        {"35ms", 35},
        {"...", 0},
        {"Scaning...", 0},
        {"101.226.76.10", 101.226},
        {"  -2.5e1x", -25},
        {"+7", 7},
        {"1e", 1},
        {"1e+", 1},
        {"", 0},
        {".5", 0.5},
        {"-", 0},
        {"\xA3\xB3\xA3\xB5", 35},
        {"\xA1\xA1\xA3\xB1", 1},
        {"1e400", std::numeric_limits<double>::infinity()},
        {"1e-400", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sort_numbers::ReadNumber(c.text), c.expected) << c.text;
    }
}

// 13 significant digits: 1234567890123 has 13 and is written in full, while 1e13 needs 14 and so
// switches to exponent form.
TEST(SortNumbers, WritesAsPercentPoint13g) {
    EXPECT_EQ(sort_numbers::WriteNumber(35), "35");
    EXPECT_EQ(sort_numbers::WriteNumber(101.226 * 10000), "1012260");
    EXPECT_EQ(sort_numbers::WriteNumber(0), "0");
    EXPECT_EQ(sort_numbers::WriteNumber(0.1), "0.1");
    EXPECT_EQ(sort_numbers::WriteNumber(1e13), "1e+13");
    EXPECT_EQ(sort_numbers::WriteNumber(1234567890123.0), "1234567890123");
}

// Like atoi: the fraction is cut off, leading spaces and trailing text are ignored, text with no
// number reads 0, and values past the int range are clamped to INT_MAX or INT_MIN.
TEST(SortNumbers, ReadsIntegersAsAtoiDoes) {
    EXPECT_EQ(sort_numbers::ReadInteger("1012260"), 1012260);
    EXPECT_EQ(sort_numbers::ReadInteger("35.9"), 35);
    EXPECT_EQ(sort_numbers::ReadInteger(" -4x"), -4);
    EXPECT_EQ(sort_numbers::ReadInteger("abc"), 0);
    EXPECT_EQ(sort_numbers::ReadInteger("99999999999999"), 2147483647);
    EXPECT_EQ(sort_numbers::ReadInteger("-99999999999999"), -2147483647 - 1);
    EXPECT_EQ(sort_numbers::ReadInteger("\xA3\xAD\xA3\xB2"), -2);  // full-width "-2"
}

TEST(SortNumbers, FoldsFullWidthForms) {
    // Full-width forms fold to ASCII, and other GBK double-byte characters, as in the second case,
    // pass through unchanged.
    EXPECT_EQ(sort_numbers::FoldFullWidth("\xA3\xA1\xA3\xFE\xA1\xA1\xA1\xAB\xA1\xEE\xA1\xEF"),
              "!~ ~**");
    EXPECT_EQ(sort_numbers::FoldFullWidth("\xB0\xA1x"), "\xB0\xA1x");
}

TEST(SortTypeForColumn, HeaderClickTypes) {
    // Column 4 (latency) sorts as integers, column 3 as decimals, and every other column as text.
    EXPECT_EQ(SortTypeForColumn(4), SortType::kInteger);
    EXPECT_EQ(SortTypeForColumn(3), SortType::kDecimal);
    for (int column : {0, 1, 2, 5, 6}) {
        EXPECT_EQ(SortTypeForColumn(column), SortType::kText);
    }
}

// The header-click sequence, on a fresh state.
TEST(ColumnSort, HeaderClicksFlipTheDirectionAndMoveTheArrow) {
    // On a fresh state, the first call flips the direction to ascending.
    SortState state;
    MemoryListControl list;
    AddRow(list, "祖安"_gbk, "c.example", "14.17.32.211", "36ms");
    AddRow(list, "艾欧尼亚"_gbk, "a.example", "101.226.76.10", "...");
    AddRow(list, "诺克萨斯"_gbk, "d.example", "101.226.1.1", "5ms");
    AddRow(list, "比尔吉沃特"_gbk, "b.example", "1.2.3.4", "Scaning...");

    // After loading: ascending by column 0 (pinyin), picture 0 on column 0.
    state.SortListByColumn(list, kColumnName, SortType::kText);
    EXPECT_TRUE(state.SortAscending());
    EXPECT_EQ(Column(list, kColumnName), (std::vector<std::string>{"艾欧尼亚"_gbk, "比尔吉沃特"_gbk,
                                                                   "诺克萨斯"_gbk, "祖安"_gbk}));
    // A sort also puts the sort-arrow image list on the header.
    EXPECT_EQ(ColumnImages(list), (std::vector<int>{0, -1, -1, -1, -1, -1, -1}));
    EXPECT_EQ(list.GetHeaderImageList(), HeaderImageList::kSortArrows);

    // Column 0 again: descending, picture 1.
    state.SortListByColumn(list, kColumnName, SortTypeForColumn(kColumnName));
    EXPECT_FALSE(state.SortAscending());
    EXPECT_EQ(
        Column(list, kColumnName),
        (std::vector<std::string>{"祖安"_gbk, "诺克萨斯"_gbk, "比尔吉沃特"_gbk, "艾欧尼亚"_gbk}));
    EXPECT_EQ(ColumnImages(list), (std::vector<int>{1, -1, -1, -1, -1, -1, -1}));

    // Column 4: ascending (the direction flips whatever the column), so the
    // arrow points up; hosts without a measured latency come last.
    state.SortListByColumn(list, kColumnLatency, SortTypeForColumn(kColumnLatency));
    // The flag flips on every call whatever the column, so after the descending name sort this
    // latency sort ascends.
    EXPECT_TRUE(state.SortAscending());
    // "5ms" comes before "36ms" because the cells are read as numbers. Both unmeasured texts sort
    // as the largest values and keep their current relative order.
    EXPECT_EQ(Column(list, kColumnLatency),
              (std::vector<std::string>{"5ms", "36ms", "Scaning...", "..."}));
    EXPECT_EQ(ColumnImages(list), (std::vector<int>{-1, -1, -1, -1, 0, -1, -1}));
    EXPECT_EQ(state.LastSortedColumn(), kColumnLatency);

    // Column 4 again: descending, arrow down, the unmeasured hosts first.
    state.SortListByColumn(list, kColumnLatency, SortTypeForColumn(kColumnLatency));
    EXPECT_FALSE(state.SortAscending());
    // Descending puts the unmeasured rows first, still "Scaning..." before "...": rows with equal
    // keys keep their current order in both directions.
    EXPECT_EQ(Column(list, kColumnLatency),
              (std::vector<std::string>{"Scaning...", "...", "36ms", "5ms"}));
    EXPECT_EQ(ColumnImages(list), (std::vector<int>{-1, -1, -1, -1, 1, -1, -1}));

    // Column 2: ascending, arrow up.
    state.SortListByColumn(list, kColumnHost, SortTypeForColumn(kColumnHost));
    EXPECT_TRUE(state.SortAscending());
    EXPECT_EQ(Column(list, kColumnHost),
              (std::vector<std::string>{"a.example", "b.example", "c.example", "d.example"}));
    EXPECT_EQ(ColumnImages(list), (std::vector<int>{-1, -1, 0, -1, -1, -1, -1}));

    // Column 4 next descends, and its arrow says so, whatever column 2 showed.
    state.SortListByColumn(list, kColumnLatency, SortTypeForColumn(kColumnLatency));
    // The column-2 sort left the flag ascending, so this column-4 sort descends even though column
    // 4 last descended too.
    EXPECT_FALSE(state.SortAscending());
    EXPECT_EQ(ColumnImages(list), (std::vector<int>{-1, -1, -1, -1, 1, -1, -1}));
}

// The cells of one column in insertion order, and the orders two sorts in a
// row give them (rows with equal keys keep their order: the sort is stable).
struct SortCase {
    const char* name;
    int column;
    std::vector<std::string> cells;
    std::vector<std::string> ascending;
    std::vector<std::string> descending;
};

// Each case sorts a fresh list twice: first ascending, then descending. Invalid or unmeasured
// cells form one group that sorts last when ascending and first when descending, and keeps
// insertion order in both directions.
TEST(ColumnSort, LatencyAddressAndNameCellsInBothDirections) {
    const SortCase cases[] = {
        {"latency: hosts without a measured latency as if infinitely slow",
         kColumnLatency,
         {"36ms", "...", "5ms", "Scaning...", "", "120ms", "0ms"},
         {"0ms", "5ms", "36ms", "120ms", "...", "Scaning...", ""},
         {"...", "Scaning...", "", "120ms", "36ms", "5ms", "0ms"}},
        {"latency: full-width digits read as their ASCII forms",
         kColumnLatency,
         {"\xA3\xB1\xA3\xB0ms", "9ms"},
         {"9ms", "\xA3\xB1\xA3\xB0ms"},
         {"\xA3\xB1\xA3\xB0ms", "9ms"}},
        {"address: every octet counts, an empty address after every address",
         kColumnAddress,
         {"127.10.0.1", "", "127.100.0.1", "127.2.0.1", "127.1.0.1", "10.0.0.1", "255.255.255.255"},
         {"10.0.0.1", "127.1.0.1", "127.2.0.1", "127.10.0.1", "127.100.0.1", "255.255.255.255", ""},
         {"", "255.255.255.255", "127.100.0.1", "127.10.0.1", "127.2.0.1", "127.1.0.1",
          "10.0.0.1"}},
        {"address: the last octets decide between equal first ones",
         kColumnAddress,
         {"101.226.76.10", "101.226.1.1", "14.17.32.211", "101.226.1.2"},
         {"14.17.32.211", "101.226.1.1", "101.226.1.2", "101.226.76.10"},
         {"101.226.76.10", "101.226.1.2", "101.226.1.1", "14.17.32.211"}},
        {"address: text that is no address sorts with the empty ones",
         kColumnAddress,
         {"not-an-address", "1.2.3.4", "", "1.2.3"},
         {"1.2.3.4", "not-an-address", "", "1.2.3"},
         {"not-an-address", "", "1.2.3", "1.2.3.4"}},
        {"names: by the collator, the two-digit numbers of the names in order",
         kColumnName,
         {"网通10区 "_gbk, "电信19区 "_gbk, "电信02区 "_gbk, "电信10区 "_gbk},
         {"电信02区 "_gbk, "电信10区 "_gbk, "电信19区 "_gbk, "网通10区 "_gbk},
         {"网通10区 "_gbk, "电信19区 "_gbk, "电信10区 "_gbk, "电信02区 "_gbk}},
    };
    for (const SortCase& c : cases) {
        SCOPED_TRACE(c.name);
        SortState state;
        MemoryListControl list;
        for (const std::string& cell : c.cells) {
            // Only the column under test gets a value. The other cells and the name stay empty.
            const RowId row = list.InsertRow("", StatePicture::kNotMeasured);
            list.SetCellText(row, c.column, cell);
        }
        state.SortListByColumn(list, c.column, SortTypeForColumn(c.column));
        ASSERT_TRUE(state.SortAscending());
        EXPECT_EQ(Column(list, c.column), c.ascending);
        EXPECT_EQ(list.GetColumnArrow(c.column), SortArrow::kUp);
        state.SortListByColumn(list, c.column, SortTypeForColumn(c.column));
        ASSERT_FALSE(state.SortAscending());
        EXPECT_EQ(Column(list, c.column), c.descending);
        EXPECT_EQ(list.GetColumnArrow(c.column), SortArrow::kDown);
    }
}

// On an empty list the call still flips the direction, records the column and type, and sets the
// image list. No arrow is drawn, and LastSortedColumn stays 0.
TEST(ColumnSort, AnEmptyListFlipsTheDirectionAndSetsTheImageListOnly) {
    SortState state;
    MemoryListControl list;
    state.SortListByColumn(list, 3, SortType::kDecimal);
    EXPECT_TRUE(state.SortAscending());
    EXPECT_EQ(state.Column(), 3);
    EXPECT_EQ(state.Type(), SortType::kDecimal);
    EXPECT_EQ(list.GetHeaderImageList(), HeaderImageList::kSortArrows);
    EXPECT_EQ(ColumnImages(list), (std::vector<int>(7, -1)));
    EXPECT_EQ(state.LastSortedColumn(), 0);
}

TEST(ColumnSort, ColoursAndPicturesMoveWithTheirRows) {
    SortState state;
    MemoryListControl list;
    const RowId b = AddRow(list, "b", "", "", "");
    const RowId a = AddRow(list, "a", "", "", "");
    list.SetRowColour(b, Colour{255, 0, 0});
    list.SetStatePicture(b, StatePicture::kNoAnswer);
    state.SortListByColumn(list, 0, SortType::kText);
    // Row "a" moves ahead of "b". The colour and picture stay with RowId b, not with the position
    // b had.
    ASSERT_EQ(list.RowIds(), (std::vector<RowId>{a, b}));
    EXPECT_EQ(list.GetRowColour(a), std::nullopt);
    EXPECT_EQ(list.GetRowColour(b), (Colour{255, 0, 0}));
    EXPECT_EQ(list.GetStatePicture(b), StatePicture::kNoAnswer);
}

// Latin before Chinese, pinyin order among Chinese, as a Chinese desktop sorts.
TEST(ColumnSort, MixedScriptsSortLatinFirstThenPinyin) {
    SortState state;
    MemoryListControl list;
    // Lower-case "bilibili" comes before "Zed", so Latin letters compare without regard to case.
    for (const std::string& name : {"祖安"_gbk, "Zed"_gbk, "阿狸"_gbk, "bilibili"_gbk}) {
        AddRow(list, name, "", "", "");
    }
    state.SortListByColumn(list, kColumnName, SortType::kText);
    EXPECT_EQ(Column(list, kColumnName),
              (std::vector<std::string>{"bilibili"_gbk, "Zed"_gbk, "阿狸"_gbk, "祖安"_gbk}));
}

TEST(ColumnSort, ProcessStateSortsTheServerListByColumnZero) {
    MemoryListControl list;
    AddRow(list, "祖安"_gbk, "", "", "");
    AddRow(list, "艾欧尼亚"_gbk, "", "", "");
    // ProcessSortState is shared by the whole process, so its direction is not known when the test
    // starts. The test compares against the value before the call rather than a fixed one.
    const bool before = ProcessSortState().SortAscending();
    SortServerList(list, 0);
    EXPECT_NE(ProcessSortState().SortAscending(), before);
    const bool ascending = ProcessSortState().SortAscending();
    // The expected first row follows whichever direction the flip produced.
    EXPECT_EQ(CellAt(list, 0, 0), ascending ? "艾欧尼亚"_gbk : "祖安"_gbk);
}

// Sorts from several threads wait for each other; writers go on meanwhile.
TEST(ColumnSort, ConcurrentSortsAndWritesOnAMemoryList) {
    SortState state;
    MemoryListControl list;
    for (int i = 0; i < 60; ++i) {
        AddRow(list, std::to_string(i % 7), "h", "1.1.1.1", std::to_string(i) + "ms");
    }
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 10; ++i) {
                state.SortListByColumn(list, t % 2 == 0 ? 4 : 0,
                                       t % 2 == 0 ? SortType::kInteger : SortType::kText);
            }
        });
        threads.emplace_back([&, t] {
            const std::vector<RowId> rows = list.RowIds();
            // Writer t touches rows t, t+4, t+8 and so on, so no two writers share a row.
            for (size_t row = static_cast<size_t>(t); row < rows.size(); row += 4) {
                list.SetCellText(rows[row], kColumnLatency, std::to_string(row) + "ms");
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(list.RowCount(), 60);
}

}  // namespace
}  // namespace quillark
