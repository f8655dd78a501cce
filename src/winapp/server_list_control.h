#pragma once

#include <windows.h>
// After windows.h, which it needs.
#include <commctrl.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "board/region_board.h"
#include "board/sort_order.h"

namespace quillark {

class SessionHistory;

// The server list as a virtual report list view (LVS_OWNERDATA): the control
// holds no region data. It shows a snapshot of the region board in the order
// the user sorted it; every cell's text, colour and picture is computed from
// the region's record when the control asks for it, so a row keeps its
// region through any sort, also in the middle of a pass.
//
// The board tells the list when it changes, from whatever thread changed it;
// the list reads a new snapshot at most once a frame, on the UI thread.
class ServerListControl {
  public:
    // The message the list posts to its parent when the board changed; the
    // parent answers with ScheduleRefresh.
    static constexpr UINT kBoardChangedMessage = WM_APP + 1;
    // The parent's timer that ends in Refresh.
    static constexpr UINT_PTR kRefreshTimer = 101;
    static constexpr UINT kRefreshIntervalMs = 16;

    // Until the board is first loaded the list shows one placeholder row.
    ServerListControl(HWND parent, int control_id, RegionBoard& board);
    ~ServerListControl();
    ServerListControl(const ServerListControl&) = delete;
    ServerListControl& operator=(const ServerListControl&) = delete;

    HWND Handle() const { return list_; }
    // The state pictures at `size` pixels (they follow the DPI); the control
    // takes them over.
    void SetStatePictures(HIMAGELIST pictures);
    void SetColumnWidths(int dpi);

    // Where the latency tooltips come from; `history` outlives the list.
    void SetHistory(const SessionHistory* history) { history_ = history; }
    void SetProbeInUse(std::string probe) { probe_in_use_ = std::move(probe); }

    // UI thread: starts the one-frame wait for a refresh.
    void ScheduleRefresh();
    // Reads the board now.
    void Refresh();
    // Sorts the rows by `column`, as a header click does; the selection
    // follows its row. Rows that tie keep their order.
    void SortByColumn(int column);
    const SortOrder& Order() const { return order_; }

    // The control's notifications (WM_NOTIFY from the list); true when handled.
    bool HandleNotify(NMHDR& header, LRESULT& result);

    int RowCount() const { return static_cast<int>(rows_.size()); }
    RowId IdAt(int position) const;
    std::optional<int> PositionOf(RowId id) const;
    const Region* Find(RowId id) const;
    const Region* RegionAt(int position) const;
    // The selected row's region; kNone when none.
    RowId SelectedRow() const;
    void Select(RowId id);

  private:
    void StartOver(const BoardSnapshot& snapshot);
    void UpdateChangedRows(const BoardSnapshot& snapshot);
    void Reorder();
    void IndexPositions();
    void ShowSortArrows();
    void FillItem(NMLVDISPINFOW& info) const;
    LRESULT CustomDraw(NMLVCUSTOMDRAW& draw) const;
    void FillTooltip(NMLVGETINFOTIPW& tip) const;

    HWND parent_;
    HWND list_;
    RegionBoard& board_;
    std::vector<std::shared_ptr<const Region>> rows_;
    std::unordered_map<RowId, int> position_of_;
    std::uint64_t generation_ = 0;
    std::uint64_t sorts_ = 0;
    SortOrder order_;
    std::atomic<bool> refresh_asked_{false};
    const SessionHistory* history_ = nullptr;
    std::string probe_in_use_;
};

}  // namespace quillark
