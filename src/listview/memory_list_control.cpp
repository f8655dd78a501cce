/*
 * Implements the list operations over a ListRows held in memory. One mutex is taken by every call,
 * so any thread may call them and each call is applied whole. Rows are found by identity. A
 * missing row, or a column out of range, reads as empty text, no colour or kNone, and setters
 * ignore it. The header arrows, the header image list and the selection are kept beside the rows.
 */
#include "listview/memory_list_control.h"

#include <algorithm>

namespace quillark {

MemoryListControl::MemoryListControl(int column_count)
    : rows_(std::max(column_count, 1)),
      column_arrows_(static_cast<size_t>(rows_.ColumnCount()), SortArrow::kNone) {}

RowId MemoryListControl::InsertRow(const std::string& text, StatePicture picture) {
    std::lock_guard guard(lock_);
    return rows_.Append(text, picture);
}

void MemoryListControl::DeleteAllRows() {
    std::lock_guard guard(lock_);
    rows_.Clear();
    // The selection goes with the rows it could point at.
    selected_ = RowId::kNone;
}

int MemoryListControl::RowCount() {
    std::lock_guard guard(lock_);
    return rows_.Count();
}

std::vector<RowId> MemoryListControl::RowIds() {
    std::lock_guard guard(lock_);
    return rows_.Ids();
}

std::string MemoryListControl::GetCellText(RowId row, int column) {
    std::lock_guard guard(lock_);
    const ListRow* found = rows_.Find(row);
    if (found == nullptr || !rows_.HasColumn(column)) {
        return {};
    }
    return found->cells[static_cast<size_t>(column)];
}

void MemoryListControl::SetCellText(RowId row, int column, const std::string& text) {
    std::lock_guard guard(lock_);
    ListRow* found = rows_.Find(row);
    if (found != nullptr && rows_.HasColumn(column)) {
        found->cells[static_cast<size_t>(column)] = text;
    }
}

StatePicture MemoryListControl::GetStatePicture(RowId row) {
    std::lock_guard guard(lock_);
    const ListRow* found = rows_.Find(row);
    return found != nullptr ? found->picture : StatePicture::kNone;
}

void MemoryListControl::SetStatePicture(RowId row, StatePicture picture) {
    std::lock_guard guard(lock_);
    if (ListRow* found = rows_.Find(row)) {
        found->picture = picture;
    }
}

std::optional<Colour> MemoryListControl::GetRowColour(RowId row) {
    std::lock_guard guard(lock_);
    const ListRow* found = rows_.Find(row);
    return found != nullptr ? found->text_colour : std::nullopt;
}

void MemoryListControl::SetRowColour(RowId row, Colour text) {
    std::lock_guard guard(lock_);
    if (ListRow* found = rows_.Find(row)) {
        found->text_colour = text;
    }
}

void MemoryListControl::ClearRowColours() {
    std::lock_guard guard(lock_);
    rows_.ClearColours();
}

RowId MemoryListControl::SelectedRow() {
    std::lock_guard guard(lock_);
    // A selected row that has since been removed reads as no selection.
    return rows_.Find(selected_) != nullptr ? selected_ : RowId::kNone;
}

void MemoryListControl::SetRowValue(RowId row, std::int32_t value) {
    std::lock_guard guard(lock_);
    if (ListRow* found = rows_.Find(row)) {
        found->value = value;
    }
}

void MemoryListControl::SortRows(const RowComparator& comparator) {
    std::lock_guard guard(lock_);
    // The new positions that Sort returns are not needed here.
    rows_.Sort(comparator);
}

SortArrow MemoryListControl::GetColumnArrow(int column) {
    std::lock_guard guard(lock_);
    // A column outside the list has no arrow.
    return rows_.HasColumn(column) ? column_arrows_[static_cast<size_t>(column)] : SortArrow::kNone;
}

void MemoryListControl::SetColumnArrow(int column, SortArrow arrow) {
    std::lock_guard guard(lock_);
    if (rows_.HasColumn(column)) {
        column_arrows_[static_cast<size_t>(column)] = arrow;
    }
}

void MemoryListControl::SetHeaderImageList(HeaderImageList images) {
    std::lock_guard guard(lock_);
    header_images_ = images;
}

void MemoryListControl::SelectRow(RowId row) {
    std::lock_guard guard(lock_);
    // The row is not checked here; SelectedRow checks it on every read.
    selected_ = row;
}

HeaderImageList MemoryListControl::GetHeaderImageList() {
    std::lock_guard guard(lock_);
    return header_images_;
}

}  // namespace quillark
