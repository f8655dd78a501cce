#pragma once

#include <QAbstractTableModel>
#include <QPixmap>
#include <QString>
#include <QTimer>
#include <array>
#include <atomic>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "board/region_board.h"
#include "board/sort_order.h"

namespace quillark {

class SessionHistory;

// The server list as a Qt model: a snapshot of the region board, in the
// order the user sorted it. Text, foreground colour and state picture are
// computed from each region's record; the latency cell's tooltip holds the
// region's session statistics.
//
// The board tells the model when it changes, from whatever thread changed
// it; the model reads a new snapshot at most once a frame, on the UI thread,
// and signals dataChanged for the rows whose records changed. No writer ever
// waits for the UI thread.
class ServerListModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    // headerData role carrying a column's SortArrow (as int).
    static constexpr int kSortArrowRole = Qt::UserRole + 1;
    // Cells longer than this show elided; the whole text is the tooltip.
    static constexpr int kMaxShownCharacters = 256;
    // The shortest time between two reads of the board: one frame.
    static constexpr int kRefreshIntervalMs = 16;

    // Until the board is first loaded the list shows one placeholder row.
    explicit ServerListModel(RegionBoard& board, QObject* parent = nullptr);
    ~ServerListModel() override;

    // Where the latency tooltips come from; `history` outlives the model.
    void SetHistory(const SessionHistory* history) { history_ = history; }
    // How the latencies are measured (e.g. "ICMP", "TCP 443 端口"), for the
    // latency tooltips.
    void SetProbeInUse(const QString& probe) { probe_in_use_ = probe; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // Reads the board now (the refresh timer does it otherwise).
    void Refresh();
    // Sorts the rows by `column`, as a header click does; selection and
    // current row follow their rows. Rows that tie keep their order.
    void SortByColumn(int column);
    const SortOrder& Order() const { return order_; }

    // The identity of the row shown at `position` (kNone for the placeholder).
    RowId IdAt(int position) const;
    std::optional<int> PositionOf(RowId id) const;
    // The record a row shows as of the last refresh; null when there is none.
    const Region* Find(RowId id) const;
    const Region* RegionAt(int position) const;

    static QPixmap PictureOf(StatePicture picture);  // 12 x 12, null for kNone

  private:
    struct Row {
        std::shared_ptr<const Region> region;
        std::array<QString, server_list::kColumnCount> shown;
    };
    static Row MakeRow(std::shared_ptr<const Region> region);
    static std::shared_ptr<const Region> Placeholder();

    // Any thread: asks the UI thread for a refresh after a frame.
    void RefreshSoon();
    void StartOver(const BoardSnapshot& snapshot);
    void UpdateChangedRows(const BoardSnapshot& snapshot);
    // Reorders the rows by the sort order; persistent indexes follow.
    void Reorder();
    void IndexPositions();

    RegionBoard& board_;
    std::vector<Row> rows_;
    std::unordered_map<RowId, int> position_of_;
    std::uint64_t generation_ = 0;
    std::uint64_t sorts_ = 0;
    SortOrder order_;
    QTimer refresh_timer_;
    std::atomic<bool> refresh_asked_{false};
    const SessionHistory* history_ = nullptr;
    QString probe_in_use_;
};

}  // namespace quillark
