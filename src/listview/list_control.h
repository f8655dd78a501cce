#pragma once

// The list operations, as an interface that any thread may call.
//
// Rows are addressed by their identity (RowId), never by position: a write
// finds the row's position at the moment it is applied, so a sort between two
// writes cannot send either to another region's row. Columns are 0-based;
// texts are GBK byte strings. An implementation that owns a window carries
// every call to the thread that owns the window and makes the caller wait. A
// row that does not exist (any more) reads as empty text / kNone and is
// ignored by the setters.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "listview/colour.h"
#include "listview/list_rows.h"
#include "listview/row_id.h"
#include "listview/server_list_columns.h"

namespace quillark {

// The picture a column header shows next to its title.
enum class SortArrow { kNone = -1, kUp = 0, kDown = 1 };

// Whether the header shows sort arrows at all.
enum class HeaderImageList { kNone, kSortArrows };

class ListControl {
  public:
    virtual ~ListControl() = default;

    // Appends a row; `text` goes to column 0.
    virtual RowId InsertRow(const std::string& text, StatePicture picture) = 0;
    virtual void DeleteAllRows() = 0;
    virtual int RowCount() = 0;
    // The rows in their current order.
    virtual std::vector<RowId> RowIds() = 0;

    virtual std::string GetCellText(RowId row, int column) = 0;
    virtual void SetCellText(RowId row, int column, const std::string& text) = 0;
    virtual StatePicture GetStatePicture(RowId row) = 0;
    virtual void SetStatePicture(RowId row, StatePicture picture) = 0;
    // The row's text colour; none means the list's own.
    virtual std::optional<Colour> GetRowColour(RowId row) = 0;
    virtual void SetRowColour(RowId row, Colour text) = 0;
    // Every row goes back to the list's own colour.
    virtual void ClearRowColours() = 0;
    // The selected row, kNone when none.
    virtual RowId SelectedRow() = 0;

    // What the column sort needs: a value per row, the sort itself over those
    // values, and the header's arrows.
    virtual void SetRowValue(RowId row, std::int32_t value) = 0;
    virtual void SortRows(const RowComparator& comparator) = 0;
    virtual SortArrow GetColumnArrow(int column) = 0;
    virtual void SetColumnArrow(int column, SortArrow arrow) = 0;
    virtual void SetHeaderImageList(HeaderImageList images) = 0;

    // Runs `task` on the thread that owns the list and waits for it. Every list
    // operation called from inside `task` runs directly. Whole-list work that
    // must not interleave with other callers (the column sort) runs here.
    virtual void RunOnOwnerThread(const std::function<void()>& task) = 0;
};

}  // namespace quillark
