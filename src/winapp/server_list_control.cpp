/*
 * Drives a virtual list view from snapshots of the region board. rows_ holds the regions in
 * display order and position_of_ maps each RowId to its index; IndexPositions rebuilds the map
 * after every change to rows_. The board's listener, on any thread, posts kBoardChangedMessage
 * once per batch of changes. The parent's 16 ms timer then leads to Refresh, which either replaces
 * every row on a new generation or swaps changed region records in place, and replays the board's
 * sorts as name-column flips. The control's requests for text, pictures, colours and tooltips
 * arrive through HandleNotify and are answered from rows_.
 */
#include "winapp/server_list_control.h"

#include <algorithm>
#include <numeric>

#include "board/server_list_columns.h"
#include "history/session_history.h"
#include "winapp/statistics_text.h"
#include "winapp/wide_text.h"

namespace quillark {
namespace {

// Cells longer than this show elided.
constexpr std::size_t kMaxShownCharacters = 256;

bool ValidColumn(int column) {
    return column >= 0 && column < server_list::kColumnCount;
}

std::shared_ptr<const Region> Placeholder() {
    auto region = std::make_shared<Region>();
    region->display_name = server_list::kPlaceholderNameUtf8;
    region->region_name = server_list::kPlaceholderAddress;
    return region;
}

// At most 256 characters are kept, with an ellipsis when text was cut: a 300-character cell
// becomes 256 characters plus the ellipsis, and lstrcpynW then cuts again to fit the buffer,
// terminator included. A null or empty buffer is left alone.
void CopyText(const std::wstring& text, wchar_t* target, int capacity) {
    if (target == nullptr || capacity <= 0) {
        return;
    }
    std::wstring shown = text.substr(0, kMaxShownCharacters);
    if (shown.size() < text.size()) {
        shown += L'\u2026';
    }
    lstrcpynW(target, shown.c_str(), capacity);
}

// The picture's enum value is used directly as the image list index, so the enum order must match
// the order of pictures given to SetStatePictures.
int ImageOf(StatePicture picture) {
    return picture == StatePicture::kNone ? I_IMAGENONE : static_cast<int>(picture);
}

}  // namespace

ServerListControl::ServerListControl(HWND parent, int control_id, RegionBoard& board)
    : parent_(parent), board_(board) {
    // LVS_OWNERDATA: the control stores only the item count and asks for each cell through
    // LVN_GETDISPINFOW.
    list_ = CreateWindowExW(
        WS_EX_STATICEDGE, WC_LISTVIEWW, L"",
        WS_CHILD | WS_VISIBLE | WS_TABSTOP | LVS_REPORT | LVS_OWNERDATA | LVS_SINGLESEL, 0, 0, 0, 0,
        parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(control_id)),
        GetModuleHandleW(nullptr), nullptr);
    ListView_SetExtendedListViewStyle(
        list_, LVS_EX_FULLROWSELECT | LVS_EX_INFOTIP | LVS_EX_DOUBLEBUFFER | LVS_EX_LABELTIP);
    for (const ColumnSpec& heading : server_list::kColumns) {
        std::wstring title = Wide(heading.title_utf8);
        LVCOLUMNW column{};
        column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT | LVCF_SUBITEM;
        column.fmt = heading.alignment == ColumnAlignment::kRight ? LVCFMT_RIGHT : LVCFMT_LEFT;
        column.cx = heading.width;
        column.pszText = title.data();
        column.iSubItem = heading.index;
        ListView_InsertColumn(list_, heading.index, &column);
    }
    // One placeholder row so the list is not empty before the first load; the map is built for it
    // like any other row.
    rows_.push_back(Placeholder());
    IndexPositions();
    ListView_SetItemCountEx(list_, rows_.size(), LVSICF_NOINVALIDATEALL);
    // The listener may run on any thread; the exchange lets only the first change since the last
    // Refresh post a message, and later changes ride on that one until Refresh clears the flag.
    board_.SetChangeListener([this] {
        if (!refresh_asked_.exchange(true)) {
            PostMessageW(parent_, kBoardChangedMessage, 0, 0);
        }
    });
    Refresh();
}

ServerListControl::~ServerListControl() {
    // Once this returns the listener is not running and never runs again.
    board_.SetChangeListener({});
}

void ServerListControl::SetStatePictures(HIMAGELIST pictures) {
    // The control keeps one small image list at a time: the old one is destroyed unless it is the
    // very list passed in again.
    const HIMAGELIST previous = ListView_SetImageList(list_, pictures, LVSIL_SMALL);
    if (previous != nullptr && previous != pictures) {
        ImageList_Destroy(previous);
    }
}

void ServerListControl::SetColumnWidths(int dpi) {
    for (const ColumnSpec& heading : server_list::kColumns) {
        // Widths are given at 96 DPI and scaled: a 120-pixel column at 144 DPI becomes 180.
        ListView_SetColumnWidth(list_, heading.index,
                                MulDiv(heading.width, dpi, USER_DEFAULT_SCREEN_DPI));
    }
}

void ServerListControl::ScheduleRefresh() {
    // Setting a timer with the same ID on the same window replaces a pending one instead of adding
    // a second.
    SetTimer(parent_, kRefreshTimer, kRefreshIntervalMs, nullptr);
}

void ServerListControl::Refresh() {
    // The flag is cleared before the snapshot is taken, so a change that lands while it is read
    // posts again instead of being lost.
    KillTimer(parent_, kRefreshTimer);
    refresh_asked_ = false;
    const BoardSnapshot snapshot = board_.Snapshot();
    // A new generation means a new load: all rows are replaced; otherwise only records that
    // changed are swapped in place.
    if (snapshot.generation != generation_) {
        StartOver(snapshot);
    } else {
        UpdateChangedRows(snapshot);
    }
    // The board is sorted once after each load, by name: the list counts it
    // as a sort by the name column, so it flips the direction as a click does.
    if (snapshot.sorts != sorts_) {
        // Each sort the list has not yet seen is one flip: with sorts_ at 1 and the snapshot at 3,
        // the name column is flipped twice before one reorder.
        for (; sorts_ < snapshot.sorts; ++sorts_) {
            order_.Flip(server_list::kColumnName);
        }
        Reorder();
    }
}

void ServerListControl::StartOver(const BoardSnapshot& snapshot) {
    // Positions now point at other regions, so the old selection and focus are cleared, and the
    // count change repaints the whole control.
    rows_ = snapshot.regions;
    IndexPositions();
    generation_ = snapshot.generation;
    ListView_SetItemState(list_, -1, 0, LVIS_SELECTED | LVIS_FOCUSED);
    ListView_SetItemCountEx(list_, rows_.size(), 0);
    InvalidateRect(list_, nullptr, FALSE);
}

// Only regions already in the list are updated; a region missing from position_of_ is skipped,
// since rows are added or removed only by a new generation. Records are compared by pointer, so a
// region counts as changed when the board gives a new record for it.
void ServerListControl::UpdateChangedRows(const BoardSnapshot& snapshot) {
    int first = -1;
    int last = -1;
    for (const auto& region : snapshot.regions) {
        const auto found = position_of_.find(region->id);
        if (found == position_of_.end()) {
            continue;
        }
        std::shared_ptr<const Region>& row = rows_[static_cast<std::size_t>(found->second)];
        if (row != region) {
            row = region;
            first = first < 0 ? found->second : std::min(first, found->second);
            last = std::max(last, found->second);
        }
    }
    if (first >= 0) {
        // Only rows in view are drawn again; the others are asked for when
        // they scroll into view.
        ListView_RedrawItems(list_, first, last);
    }
}

void ServerListControl::SortByColumn(int column) {
    if (!ValidColumn(column)) {
        return;
    }
    order_.Flip(column);
    Reorder();
}

// The selected region is remembered by id before the sort and selected again after it, so the
// selection follows its region; the stable sort keeps ties in their previous order, so an earlier
// sort still orders rows within ties of the new one.
void ServerListControl::Reorder() {
    const RowId selected = SelectedRow();
    std::stable_sort(
        rows_.begin(), rows_.end(),
        [this](const std::shared_ptr<const Region>& a, const std::shared_ptr<const Region>& b) {
            return order_.Less(*a, *b);
        });
    IndexPositions();
    ShowSortArrows();
    Select(selected);
    InvalidateRect(list_, nullptr, FALSE);
}

// Must run after every change to rows_, since PositionOf, Find, Select and UpdateChangedRows all
// rely on the map.
void ServerListControl::IndexPositions() {
    position_of_.clear();
    position_of_.reserve(rows_.size());
    for (std::size_t position = 0; position < rows_.size(); ++position) {
        position_of_[rows_[position]->id] = static_cast<int>(position);
    }
}

// Both arrow flags are cleared on every column first, so only columns for which order_ reports an
// arrow show one.
void ServerListControl::ShowSortArrows() {
    const HWND header = ListView_GetHeader(list_);
    for (int column = 0; column < server_list::kColumnCount; ++column) {
        HDITEMW item{};
        item.mask = HDI_FORMAT;
        Header_GetItem(header, column, &item);
        item.fmt &= ~(HDF_SORTUP | HDF_SORTDOWN);
        switch (order_.ArrowOf(column)) {
            case SortArrow::kUp:
                item.fmt |= HDF_SORTUP;
                break;
            case SortArrow::kDown:
                item.fmt |= HDF_SORTDOWN;
                break;
            case SortArrow::kNone:
                break;
        }
        Header_SetItem(header, column, &item);
    }
}

bool ServerListControl::HandleNotify(NMHDR& header, LRESULT& result) {
    // Notifications from other controls return false so the parent handles them itself.
    if (header.hwndFrom != list_) {
        return false;
    }
    switch (header.code) {
        case LVN_GETDISPINFOW:
            FillItem(*reinterpret_cast<NMLVDISPINFOW*>(&header));
            result = 0;
            return true;
        case NM_CUSTOMDRAW:
            result = CustomDraw(*reinterpret_cast<NMLVCUSTOMDRAW*>(&header));
            return true;
        case LVN_GETINFOTIPW:
            FillTooltip(*reinterpret_cast<NMLVGETINFOTIPW*>(&header));
            result = 0;
            return true;
        case LVN_COLUMNCLICK:
            SortByColumn(reinterpret_cast<NMLISTVIEW*>(&header)->iSubItem);
            result = 0;
            return true;
        default:
            return false;
    }
}

void ServerListControl::FillItem(NMLVDISPINFOW& info) const {
    LVITEMW& item = info.item;
    // A position outside the rows leaves the request unanswered.
    const Region* region = RegionAt(item.iItem);
    if (region == nullptr) {
        return;
    }
    if ((item.mask & LVIF_TEXT) != 0U) {
        CopyText(Wide(CellText(*region, item.iSubItem)), item.pszText, item.cchTextMax);
    }
    if ((item.mask & LVIF_IMAGE) != 0U) {
        // Only the first column carries the state picture.
        item.iImage = item.iSubItem == 0 ? ImageOf(PictureOf(*region)) : I_IMAGENONE;
    }
}

LRESULT ServerListControl::CustomDraw(NMLVCUSTOMDRAW& draw) const {
    switch (draw.nmcd.dwDrawStage) {
        // Asking for item notifications at prepaint is what makes the control send
        // CDDS_ITEMPREPAINT for each row.
        case CDDS_PREPAINT:
            return CDRF_NOTIFYITEMDRAW;
        case CDDS_ITEMPREPAINT: {
            const Region* region = RegionAt(static_cast<int>(draw.nmcd.dwItemSpec));
            const std::optional<Colour> colour =
                region != nullptr ? TextColourOf(*region) : std::nullopt;
            // Rows without a colour, and positions outside the rows, are drawn black; every row
            // gets a white background, and CDRF_NEWFONT makes the control use the changed colours.
            draw.clrText = colour ? RGB(colour->red, colour->green, colour->blue) : RGB(0, 0, 0);
            draw.clrTextBk = RGB(255, 255, 255);
            return CDRF_NEWFONT;
        }
        default:
            return CDRF_DODEFAULT;
    }
}

void ServerListControl::FillTooltip(NMLVGETINFOTIPW& tip) const {
    const Region* region = RegionAt(tip.iItem);
    // No tooltip without a history set, or before the history has statistics for the region.
    if (region == nullptr || history_ == nullptr || tip.pszText == nullptr) {
        return;
    }
    const std::optional<LatencyStatistics> statistics = history_->Statistics(region->id);
    if (!statistics) {
        return;
    }
    std::string text = LatencyStatisticsText(*statistics);
    if (!probe_in_use_.empty()) {
        text += "\n测速方式 " + probe_in_use_;
    }
    lstrcpynW(tip.pszText, Wide(text).c_str(), tip.cchTextMax);
}

RowId ServerListControl::IdAt(int position) const {
    const Region* region = RegionAt(position);
    return region != nullptr ? region->id : RowId::kNone;
}

std::optional<int> ServerListControl::PositionOf(RowId id) const {
    const auto found = position_of_.find(id);
    if (found == position_of_.end()) {
        return std::nullopt;
    }
    return found->second;
}

const Region* ServerListControl::Find(RowId id) const {
    const std::optional<int> position = PositionOf(id);
    return position ? RegionAt(*position) : nullptr;
}

const Region* ServerListControl::RegionAt(int position) const {
    // The bounds check lets -1, which ListView_GetNextItem returns when nothing is selected, come
    // out as null and so as kNone in IdAt.
    if (position < 0 || static_cast<std::size_t>(position) >= rows_.size()) {
        return nullptr;
    }
    return rows_[static_cast<std::size_t>(position)].get();
}

RowId ServerListControl::SelectedRow() const {
    return IdAt(ListView_GetNextItem(list_, -1, LVNI_SELECTED));
}

void ServerListControl::Select(RowId id) {
    // Everything is deselected first, so kNone or a region not in the list leaves no row selected;
    // EnsureVisible with FALSE scrolls the row fully into view.
    ListView_SetItemState(list_, -1, 0, LVIS_SELECTED | LVIS_FOCUSED);
    const std::optional<int> position = PositionOf(id);
    if (id == RowId::kNone || !position) {
        return;
    }
    ListView_SetItemState(list_, *position, LVIS_SELECTED | LVIS_FOCUSED,
                          LVIS_SELECTED | LVIS_FOCUSED);
    ListView_EnsureVisible(list_, *position, FALSE);
}

}  // namespace quillark
