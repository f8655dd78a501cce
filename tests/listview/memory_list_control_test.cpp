/*
 * Exercises the in-memory list control through its public calls. Inserted rows get distinct
 * identities, and cells, state pictures, colours and values are written and read back by identity.
 * Reads or writes against unknown rows or columns fall back to empty defaults or are dropped.
 * Later cases check that deleting all rows retires old identities and clears the selection, that
 * sorting carries every property with its row, and that concurrent writers stay on their own rows
 * while a sort runs. A last case pins the server list's seven column definitions and titles.
 */
#include "listview/memory_list_control.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "listview/server_list_columns.h"
#include "platform/gbk_literal.h"

namespace quillark {
namespace {

using namespace literals;

// Text, state picture and colour are all keyed by the returned RowId, so setting column 6 on b
// changes only b and a keeps its own values. ClearRowColours resets every row back to no colour
// (nullopt).
TEST(MemoryListControl, RowsAreAppendedAndReadBackByIdentity) {
    MemoryListControl list;
    const RowId a = list.InsertRow("a", StatePicture::kNotMeasured);
    const RowId b = list.InsertRow("\xB2\xE2", StatePicture::kNone);
    EXPECT_NE(a, b);
    // RowIds lists rows in insertion order, a before b.
    EXPECT_EQ(list.RowIds(), (std::vector<RowId>{a, b}));
    list.SetCellText(b, 6, "location");
    EXPECT_EQ(list.GetCellText(a, 0), "a");
    EXPECT_EQ(list.GetCellText(b, 0), "\xB2\xE2");
    EXPECT_EQ(list.GetCellText(b, 6), "location");
    EXPECT_EQ(list.GetStatePicture(a), StatePicture::kNotMeasured);
    EXPECT_EQ(list.GetStatePicture(b), StatePicture::kNone);
    list.SetStatePicture(b, StatePicture::kAnswered);
    EXPECT_EQ(list.GetStatePicture(b), StatePicture::kAnswered);
    EXPECT_EQ(list.GetRowColour(a), std::nullopt);
    list.SetRowColour(a, Colour{255, 0, 0});
    EXPECT_EQ(list.GetRowColour(a), (Colour{255, 0, 0}));
    list.ClearRowColours();
    EXPECT_EQ(list.GetRowColour(a), std::nullopt);
}

TEST(MemoryListControl, MissingRowsAndColumnsReadEmptyAndAreIgnored) {
    MemoryListControl list;
    const RowId row = list.InsertRow("a", StatePicture::kNotMeasured);
    EXPECT_EQ(list.GetCellText(RowId::kNone, 0), "");
    // Column 7 is one past the seven server-list columns and -1 is below zero. Both read as empty
    // text, as does the kNone identity.
    EXPECT_EQ(list.GetCellText(row, 7), "");
    EXPECT_EQ(list.GetCellText(row, -1), "");
    // RowId{12345} was never handed out, so this write must add no row, and neither may the
    // negative-column write. RowCount stays 1.
    list.SetCellText(RowId{12345}, 0, "x");
    list.SetCellText(row, -1, "x");
    list.SetRowColour(RowId::kNone, Colour{1, 2, 3});
    EXPECT_EQ(list.RowCount(), 1);
    EXPECT_EQ(list.GetStatePicture(RowId::kNone), StatePicture::kNone);
    // Column 9 has no arrow set, so the default kNone comes back.
    EXPECT_EQ(list.GetColumnArrow(9), SortArrow::kNone);
}

TEST(MemoryListControl, IdentitiesOfADeletedListNeverComeBack) {
    MemoryListControl list;
    const RowId old_row = list.InsertRow("old", StatePicture::kNotMeasured);
    list.SelectRow(old_row);
    EXPECT_EQ(list.SelectedRow(), old_row);
    // DeleteAllRows also clears the selection, so SelectedRow reports kNone afterwards.
    list.DeleteAllRows();
    EXPECT_EQ(list.SelectedRow(), RowId::kNone);
    const RowId new_row = list.InsertRow("new", StatePicture::kNotMeasured);
    // Identities keep counting across DeleteAllRows, so new_row differs from old_row even though
    // each is the first row of its list.
    EXPECT_NE(new_row, old_row);
    // A late write for the old row is dropped instead of landing in the new one.
    list.SetCellText(old_row, 0, "late");
    EXPECT_EQ(list.GetCellText(new_row, 0), "new");
}

TEST(MemoryListControl, HeaderArrowsAndImageList) {
    MemoryListControl list;
    list.SetColumnArrow(4, SortArrow::kDown);
    EXPECT_EQ(list.GetColumnArrow(4), SortArrow::kDown);
    list.SetColumnArrow(4, SortArrow::kNone);
    EXPECT_EQ(list.GetColumnArrow(4), SortArrow::kNone);
    list.SetHeaderImageList(HeaderImageList::kSortArrows);
    EXPECT_EQ(list.GetHeaderImageList(), HeaderImageList::kSortArrows);
}

TEST(MemoryListControl, SortMovesEveryPropertyWithItsRow) {
    MemoryListControl list;
    std::vector<RowId> rows;
    // Rows are inserted in the order 3, 1, 2, and each row's value, first-column text and red
    // channel hold the same number. Any property left at its old position after the sort would
    // then disagree with the text.
    for (int value : {3, 1, 2}) {
        const RowId row = list.InsertRow(std::to_string(value), StatePicture::kAnswered);
        list.SetRowValue(row, value);
        list.SetRowColour(row, Colour{static_cast<std::uint8_t>(value), 0, 0});
        rows.push_back(row);
    }
    // The comparator returns the signed difference. Ascending order puts value 1 (rows[1]) first,
    // then 2 (rows[2]), then 3 (rows[0]).
    list.SortRows([](std::int32_t a, std::int32_t b) { return a - b; });
    EXPECT_EQ(list.RowIds(), (std::vector<RowId>{rows[1], rows[2], rows[0]}));
    for (int i = 0; i < 3; ++i) {
        const RowId row = rows[static_cast<size_t>(i)];
        // The expected red channel is rebuilt by parsing the row's text, so a colour that did not
        // move with its row mismatches here.
        const auto value = static_cast<std::uint8_t>(std::stoi(list.GetCellText(row, 0)));
        EXPECT_EQ(list.GetRowColour(row), (Colour{value, 0, 0}));
    }
}

TEST(MemoryListControl, ManyThreadsWriteAtOnce) {
    MemoryListControl list;
    constexpr int kRows = 200;
    for (int i = 0; i < kRows; ++i) {
        list.InsertRow(std::to_string(i), StatePicture::kNotMeasured);
    }
    const std::vector<RowId> rows = list.RowIds();
    std::vector<std::thread> threads;
    // There is one thread per row, and each writes only to the row identity it captured by value.
    for (int i = 0; i < kRows; ++i) {
        threads.emplace_back([&list, row = rows[static_cast<size_t>(i)], i] {
            // Two writes go to the latency column of the same row, and only the second one,
            // "<i>ms", must remain.
            list.SetCellText(row, server_list::kColumnLatency, "Scaning...");
            list.SetCellText(row, server_list::kColumnLatency, std::to_string(i) + "ms");
            list.SetStatePicture(row,
                                 i % 2 == 0 ? StatePicture::kAnswered : StatePicture::kNoAnswer);
        });
    }
    // Sorting meanwhile must not send any write to another row.
    list.SortRows([](std::int32_t, std::int32_t) { return 0; });
    for (std::thread& thread : threads) {
        thread.join();
    }
    // Each row's column-0 name equals its insertion index. The expected latency text and state
    // picture can therefore be rebuilt from the name alone, wherever the sort left the row.
    for (const RowId row : list.RowIds()) {
        const std::string name = list.GetCellText(row, 0);
        EXPECT_EQ(list.GetCellText(row, server_list::kColumnLatency), name + "ms");
        EXPECT_EQ(list.GetStatePicture(row),
                  std::stoi(name) % 2 == 0 ? StatePicture::kAnswered : StatePicture::kNoAnswer);
    }
}

TEST(ServerListColumns, SevenColumnsWithTheirTitlesWidthsAndAlignment) {
    ASSERT_EQ(server_list::kColumns.size(), 7u);
    // These are the expected widths by column index. Columns 4 to 6 are right-aligned and 0 to 3
    // left-aligned.
    const int widths[] = {100, 80, 170, 110, 80, 80, 200};
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(server_list::kColumns[static_cast<size_t>(i)].index, i);
        EXPECT_EQ(server_list::kColumns[static_cast<size_t>(i)].width, widths[i]);
        EXPECT_EQ(server_list::kColumns[static_cast<size_t>(i)].alignment,
                  i >= 4 ? ColumnAlignment::kRight : ColumnAlignment::kLeft);
    }
    // Titles are compared as GBK-encoded bytes through the _gbk literal. Index 7 is past the last
    // column and yields an empty title.
    EXPECT_EQ(server_list::ColumnTitleGbk(0), "服务器名称"_gbk);
    EXPECT_EQ(server_list::ColumnTitleGbk(6), "服务器机房地理位置"_gbk);
    EXPECT_EQ(server_list::ColumnTitleGbk(7), "");
}

}  // namespace
}  // namespace quillark
