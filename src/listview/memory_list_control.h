#pragma once

// A list without a window: the ListControl of the headless front end and of
// the core tests. Thread-safe: every operation takes the list's own lock and
// runs on the calling thread.

#include <mutex>
#include <string>
#include <vector>

#include "listview/list_control.h"

namespace quillark {

class MemoryListControl : public ListControl {
  public:
    explicit MemoryListControl(int column_count = server_list::kColumnCount);

    RowId InsertRow(const std::string& text, StatePicture picture) override;
    void DeleteAllRows() override;
    int RowCount() override;
    std::vector<RowId> RowIds() override;
    std::string GetCellText(RowId row, int column) override;
    void SetCellText(RowId row, int column, const std::string& text) override;
    StatePicture GetStatePicture(RowId row) override;
    void SetStatePicture(RowId row, StatePicture picture) override;
    std::optional<Colour> GetRowColour(RowId row) override;
    void SetRowColour(RowId row, Colour text) override;
    void ClearRowColours() override;
    RowId SelectedRow() override;
    void SetRowValue(RowId row, std::int32_t value) override;
    // Stable: rows whose values compare equal keep their order. The comparator
    // runs under the list's lock and must not call the list.
    void SortRows(const RowComparator& comparator) override;
    SortArrow GetColumnArrow(int column) override;
    void SetColumnArrow(int column, SortArrow arrow) override;
    void SetHeaderImageList(HeaderImageList images) override;
    void RunOnOwnerThread(const std::function<void()>& task) override { task(); }

    // For the headless front end and tests.
    void SelectRow(RowId row);  // kNone clears the selection
    HeaderImageList GetHeaderImageList();

  private:
    std::mutex lock_;
    ListRows rows_;
    std::vector<SortArrow> column_arrows_;
    HeaderImageList header_images_ = HeaderImageList::kNone;
    RowId selected_ = RowId::kNone;
};

}  // namespace quillark
