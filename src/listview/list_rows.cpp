/*
 * Keeps a list's rows in shown order, plus a map from each row's identity to its current position,
 * so lookups by identity stay right after any reordering. Append, Clear and Sort each change the
 * vector and the map together.
 */
#include "listview/list_rows.h"

#include <algorithm>
#include <atomic>
#include <numeric>

namespace quillark {

RowId NextRowId() {
    // One counter for the whole process, first returning 1, so no two rows of any list share an
    // identity, even after Clear.
    static std::atomic<std::uint64_t> last{0};
    return static_cast<RowId>(++last);
}

RowId ListRows::Append(const std::string& first_cell, StatePicture picture) {
    ListRow row;
    row.id = NextRowId();
    // Every row gets all its columns, and cell 0 is written at once, so the column count must be
    // at least 1.
    row.cells.resize(static_cast<size_t>(column_count_));
    row.cells[0] = first_cell;
    row.picture = picture;
    // The count before the push is the new row's index once it is appended.
    position_of_[row.id] = Count();
    rows_.push_back(std::move(row));
    return rows_.back().id;
}

void ListRows::Clear() {
    rows_.clear();
    position_of_.clear();
}

std::optional<int> ListRows::PositionOf(RowId id) const {
    const auto found = position_of_.find(id);
    if (found == position_of_.end()) {
        return std::nullopt;
    }
    return found->second;
}

RowId ListRows::IdAt(int position) const {
    if (position < 0 || position >= Count()) {
        return RowId::kNone;
    }
    return At(position).id;
}

std::vector<RowId> ListRows::Ids() const {
    std::vector<RowId> ids;
    ids.reserve(rows_.size());
    for (const ListRow& row : rows_) {
        ids.push_back(row.id);
    }
    return ids;
}

ListRow* ListRows::Find(RowId id) {
    const std::optional<int> position = PositionOf(id);
    // The pointer stays good only until the next Append or Sort, either of which may move the
    // rows.
    return position ? &rows_[static_cast<size_t>(*position)] : nullptr;
}

const ListRow* ListRows::Find(RowId id) const {
    const std::optional<int> position = PositionOf(id);
    return position ? &rows_[static_cast<size_t>(*position)] : nullptr;
}

void ListRows::ClearColours() {
    for (ListRow& row : rows_) {
        row.text_colour.reset();
    }
}

std::vector<int> ListRows::Sort(const RowComparator& comparator) {
    std::vector<size_t> order(rows_.size());
    std::iota(order.begin(), order.end(), size_t{0});
    // Sorts indices rather than rows, so the comparator sees only values and equal values keep
    // their order. Example: values [2,0,1] give order [1,2,0], and the returned new positions are
    // [2,0,1].
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        return comparator(rows_[a].value, rows_[b].value) < 0;
    });
    std::vector<int> new_position(rows_.size());
    std::vector<ListRow> sorted;
    sorted.reserve(rows_.size());
    for (size_t position = 0; position < order.size(); ++position) {
        new_position[order[position]] = static_cast<int>(position);
        sorted.push_back(std::move(rows_[order[position]]));
    }
    rows_ = std::move(sorted);
    // Any position may have changed, so the map is rebuilt whole.
    IndexPositions();
    return new_position;
}

void ListRows::IndexPositions() {
    position_of_.clear();
    for (size_t position = 0; position < rows_.size(); ++position) {
        position_of_[rows_[position].id] = static_cast<int>(position);
    }
}

}  // namespace quillark
