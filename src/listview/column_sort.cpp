#include "listview/column_sort.h"

#include "listview/server_list_columns.h"
#include "listview/sort_numbers.h"
#include "platform/zh_collator.h"

namespace quillark {

void SortState::SortListByColumn(ListControl& list, int column, SortType sort_type) {
    list.RunOnOwnerThread([&] {
        std::lock_guard guard(lock_);
        SortLocked(list, column, sort_type);
    });
}

void SortState::SortLocked(ListControl& list, int column, SortType sort_type) {
    list.SetHeaderImageList(HeaderImageList::kNone);
    list.SetHeaderImageList(HeaderImageList::kSortArrows);
    sort_ascending_ = !sort_ascending_;
    column_ = column;
    sort_type_ = sort_type;
    const std::vector<RowId> rows = list.RowIds();
    if (rows.empty()) {
        return;  // the direction still flips; no arrow changes
    }
    keys_.assign(rows.size(), std::string());
    for (size_t position = 0; position < rows.size(); ++position) {
        const std::string text = list.GetCellText(rows[position], column);
        std::string& key = keys_[position];
        switch (sort_type_) {
            case SortType::kInteger:
                key = sort_numbers::WriteNumber(sort_numbers::ReadNumber(text));
                break;
            case SortType::kDecimal:
                key = sort_numbers::WriteNumber(sort_numbers::ReadNumber(text) * 10000);
                break;
            case SortType::kText:
            case SortType::kTextUnused:
                key = text;
                break;
        }
        list.SetRowValue(rows[position], static_cast<std::int32_t>(position));
    }
    list.SortRows([this](std::int32_t a, std::int32_t b) { return CompareSortKeys(a, b); });
    UpdateSortArrow(list, column);
    keys_.clear();
    keys_.shrink_to_fit();
}

const std::string* SortState::Key(std::int32_t value) const {
    if (value < 0 || static_cast<size_t>(value) >= keys_.size()) {
        return nullptr;
    }
    return &keys_[static_cast<size_t>(value)];
}

int SortState::CompareSortKeys(std::int32_t a, std::int32_t b) const {
    static const std::string kMissing;
    const std::string* key_a = Key(a);
    const std::string* key_b = Key(b);
    const std::string& ka = key_a != nullptr ? *key_a : kMissing;
    const std::string& kb = key_b != nullptr ? *key_b : kMissing;
    switch (sort_type_) {
        case SortType::kInteger:
        case SortType::kDecimal: {
            // x - y, computed without overflow; only its sign is used by a sort.
            const std::int64_t x = sort_numbers::ReadInteger(ka);
            const std::int64_t y = sort_numbers::ReadInteger(kb);
            const std::int64_t difference = sort_ascending_ ? x - y : y - x;
            return difference < 0 ? -1 : (difference > 0 ? 1 : 0);
        }
        case SortType::kText:
            return sort_ascending_ ? CompareGbkZh(ka, kb) : CompareGbkZh(kb, ka);
        case SortType::kTextUnused:
            return 0;
    }
    return 0;
}

// The arrow follows the previous picture, not the direction: after a change of
// column it can point the other way than the new order.
void SortState::UpdateSortArrow(ListControl& list, int column) {
    if (column == last_sorted_column_) {
        const SortArrow arrow = list.GetColumnArrow(column);
        list.SetColumnArrow(column, arrow == SortArrow::kUp ? SortArrow::kDown : SortArrow::kUp);
        return;
    }
    const SortArrow previous = list.GetColumnArrow(last_sorted_column_);
    list.SetColumnArrow(column, previous != SortArrow::kUp ? SortArrow::kDown : SortArrow::kUp);
    list.SetColumnArrow(last_sorted_column_, SortArrow::kNone);
    last_sorted_column_ = column;
}

SortState& ProcessSortState() {
    static SortState* state = new SortState;
    return *state;
}

SortType SortTypeForColumn(int column) {
    if (column == server_list::kColumnLatency) {
        return SortType::kInteger;
    }
    if (column == server_list::kColumnAddress) {
        return SortType::kDecimal;
    }
    return SortType::kText;
}

void SortServerList(ListControl& list, int column) {
    ProcessSortState().SortListByColumn(list, column, SortTypeForColumn(column));
}

}  // namespace quillark
