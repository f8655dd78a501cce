#pragma once

// Column sorting.
//
// One SortState per program (ProcessSortState); tests may make their own.
// Every sort runs whole on the list's owner thread (ListControl::
// RunOnOwnerThread) under the state's lock, so two sorts never run at the
// same time and a sort never waits on another thread's sort while that one
// waits for a list call: the deadlock between the loader's sort and a
// header click cannot happen.

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "listview/list_control.h"

namespace quillark {

// How a column's cells compare. kInteger is the latency column's rule and
// kDecimal the address column's (sort_keys.h); the values are the ones the
// header-click wiring has always used.
enum class SortType : std::int32_t { kText = 1, kTextUnused = 2, kInteger = 3, kDecimal = 4 };

class SortState {
  public:
    // Sorts the list by `column`. Every call flips the direction, whatever the
    // column; the sorted column's arrow shows the direction the rows now run.
    void SortListByColumn(ListControl& list, int column, SortType sort_type);

    // Compares the keys of two rows by their item values: negative when row a
    // goes first. Only meaningful while a sort runs (SortRows calls it).
    int CompareSortKeys(std::int32_t a, std::int32_t b) const;

    // Fields, for tests and readers; read them while no sort runs.
    int Column() const { return column_; }
    SortType Type() const { return sort_type_; }
    bool SortAscending() const { return sort_ascending_; }
    int LastSortedColumn() const { return last_sorted_column_; }

  private:
    // A row's key: its cell text (text sorts), or the number its cell stands
    // for, none when it stands for none (number sorts).
    struct SortKey {
        std::string text;
        std::optional<double> number;
    };

    void SortLocked(ListControl& list, int column, SortType sort_type);
    void UpdateSortArrow(ListControl& list, int column);
    // The key of a cell's text by the current sort type.
    SortKey MakeKey(std::string text) const;
    const SortKey* Key(std::int32_t value) const;

    std::mutex lock_;
    int column_ = 0;
    SortType sort_type_ = SortType::kText;
    bool sort_ascending_ = false;
    int last_sorted_column_ = 0;
    // The keys of the running sort. A row's item value is the index of its key
    // here (a reference to the key would not fit; an index is what fits in
    // the 32-bit item value on every platform).
    std::vector<SortKey> keys_;
};

// The program's SortState (never destroyed).
SortState& ProcessSortState();

// The sort type a header click uses: the latency column sorts as integers,
// the address column as decimals, every other column as text.
SortType SortTypeForColumn(int column);

// Sorts the server list by `column` with that column's sort type, on the
// program's SortState: the loader's sort (column 0, text) and a header click.
void SortServerList(ListControl& list, int column);

}  // namespace quillark
