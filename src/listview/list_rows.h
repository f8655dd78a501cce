#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "listview/colour.h"
#include "listview/row_id.h"
#include "listview/server_list_columns.h"

namespace quillark {

// One row: its identity, cells (GBK), state picture, sort value and text
// colour (none: the list's own). The colour belongs to the row, so it moves
// with the row when the list is sorted.
struct ListRow {
    RowId id = RowId::kNone;
    std::vector<std::string> cells;
    StatePicture picture = StatePicture::kNone;
    std::int32_t value = 0;
    std::optional<Colour> text_colour;
};

// Row comparator of a sort: comparator(value of row a, value of row b); a
// negative result puts row a first.
using RowComparator = std::function<int(std::int32_t, std::int32_t)>;

// The rows of a list in their shown order, found by position or identity.
// Not thread-safe: its owner (the headless list, the window's model) locks.
class ListRows {
  public:
    explicit ListRows(int column_count) : column_count_(column_count) {}

    int ColumnCount() const { return column_count_; }
    int Count() const { return static_cast<int>(rows_.size()); }
    bool HasColumn(int column) const { return column >= 0 && column < column_count_; }

    RowId Append(const std::string& first_cell, StatePicture picture);
    void Clear();

    // Current position of a row, nullopt when no row has that identity.
    std::optional<int> PositionOf(RowId id) const;
    RowId IdAt(int position) const;
    std::vector<RowId> Ids() const;

    ListRow* Find(RowId id);
    const ListRow* Find(RowId id) const;
    const ListRow& At(int position) const { return rows_[static_cast<size_t>(position)]; }

    void ClearColours();
    // Stable sort by the comparator over the rows' values. Returns, for each
    // old position, the row's new position.
    std::vector<int> Sort(const RowComparator& comparator);

  private:
    void IndexPositions();

    int column_count_;
    std::vector<ListRow> rows_;
    std::unordered_map<RowId, int> position_of_;
};

}  // namespace quillark
