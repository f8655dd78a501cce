/*
 * Sorts a list's rows by one column's cells. SortServerList picks the column's rule and passes it
 * to the program's single SortState. SortListByColumn moves the work to the list's owner thread
 * and takes the state's lock. SortLocked then builds one key per row from the cell text and stores
 * each key's index as that row's value. The list sorts by those values through CompareSortKeys.
 * Once the rows have moved, the header arrow is updated and the keys are dropped.
 */
#include "listview/column_sort.h"

#include "listview/server_list_columns.h"
#include "listview/sort_keys.h"
#include "platform/zh_collator.h"

namespace quillark {

void SortState::SortListByColumn(ListControl& list, int column, SortType sort_type) {
    // Capturing by reference is enough, because RunOnOwnerThread waits for the task to finish.
    list.RunOnOwnerThread([&] {
        std::lock_guard guard(lock_);
        SortLocked(list, column, sort_type);
    });
}

void SortState::SortLocked(ListControl& list, int column, SortType sort_type) {
    list.SetHeaderImageList(HeaderImageList::kNone);
    list.SetHeaderImageList(HeaderImageList::kSortArrows);
    // The flip comes first, so the first sort of a fresh state (false) ascends and each later call
    // reverses the direction.
    sort_ascending_ = !sort_ascending_;
    column_ = column;
    sort_type_ = sort_type;
    const std::vector<RowId> rows = list.RowIds();
    if (rows.empty()) {
        return;  // the direction still flips; no arrow changes
    }
    // Key i belongs to the row at position i, and i becomes that row's value, which
    // CompareSortKeys maps back to the key through Key.
    keys_.assign(rows.size(), SortKey());
    for (size_t position = 0; position < rows.size(); ++position) {
        keys_[position] = MakeKey(list.GetCellText(rows[position], column));
        list.SetRowValue(rows[position], static_cast<std::int32_t>(position));
    }
    list.SortRows([this](std::int32_t a, std::int32_t b) { return CompareSortKeys(a, b); });
    UpdateSortArrow(list, column);
    // The keys' memory is released once the rows have moved; after that, Key finds no key for any
    // value.
    keys_.clear();
    keys_.shrink_to_fit();
}

// Takes the text by value so a text key can move it in; an address becomes a double, which holds
// any 32-bit number exactly.
SortState::SortKey SortState::MakeKey(std::string text) const {
    switch (sort_type_) {
        case SortType::kInteger:
            return {{}, sort_keys::LatencyMilliseconds(text)};
        case SortType::kDecimal: {
            const std::optional<std::uint32_t> address = sort_keys::AddressNumber(text);
            return {{}, address ? std::optional<double>(*address) : std::nullopt};
        }
        case SortType::kText:
        case SortType::kTextUnused:
            break;
    }
    return {std::move(text), std::nullopt};
}

const SortState::SortKey* SortState::Key(std::int32_t value) const {
    if (value < 0 || static_cast<size_t>(value) >= keys_.size()) {
        return nullptr;
    }
    return &keys_[static_cast<size_t>(value)];
}

int SortState::CompareSortKeys(std::int32_t a, std::int32_t b) const {
    // A value with no key compares as empty text and no number, so in a number sort it ranks with
    // the unmeasured rows.
    static const SortKey kMissing;
    const SortKey* key_a = Key(a);
    const SortKey* key_b = Key(b);
    const SortKey& ka = key_a != nullptr ? *key_a : kMissing;
    const SortKey& kb = key_b != nullptr ? *key_b : kMissing;
    // Descending is ascending with the keys swapped: the rows that sort last
    // ascending (unmeasured hosts, unresolved addresses) come first.
    const SortKey& first = sort_ascending_ ? ka : kb;
    const SortKey& second = sort_ascending_ ? kb : ka;
    switch (sort_type_) {
        case SortType::kInteger:
        case SortType::kDecimal: {
            const std::weak_ordering order =
                sort_keys::CompareNumbersNoneLast(first.number, second.number);
            return order < 0 ? -1 : (order > 0 ? 1 : 0);
        }
        case SortType::kText:
            return CompareGbkZh(first.text, second.text);
        case SortType::kTextUnused:
            // Every pair compares equal, so a stable SortRows leaves the rows where they were.
            return 0;
    }
    return 0;
}

void SortState::UpdateSortArrow(ListControl& list, int column) {
    // The arrow leaves the previously sorted column only when a different column is sorted.
    if (column != last_sorted_column_) {
        list.SetColumnArrow(last_sorted_column_, SortArrow::kNone);
        last_sorted_column_ = column;
    }
    list.SetColumnArrow(column, sort_keys::ArrowForDirection(sort_ascending_));
}

SortState& ProcessSortState() {
    // Allocated and never deleted, so no destructor runs on it at exit.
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
