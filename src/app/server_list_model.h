#pragma once

#include <QAbstractTableModel>
#include <QPixmap>
#include <QString>
#include <array>
#include <string>
#include <unordered_map>
#include <vector>

#include "listview/list_control.h"
#include "listview/list_rows.h"
#include "listview/server_list_columns.h"

namespace quillark {

class SessionHistory;

// The server list's rows as a Qt model: GBK cells shown as text, the state
// picture as the first column's decoration, the row's colour as its
// foreground, the region's session statistics as the latency cell's tooltip.
// Rows are found by identity; every change signals the cells it
// touched at the row's position at that moment. UI thread only
// (QtListControl carries every call there).
class ServerListModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    // headerData role carrying a column's SortArrow (as int).
    static constexpr int kSortArrowRole = Qt::UserRole + 1;
    // Cells longer than this show elided; the whole text stays in the cell
    // (tooltip, copying, sorting).
    static constexpr int kMaxShownCharacters = 256;

    explicit ServerListModel(QObject* parent = nullptr);

    // Where the latency tooltips come from; `history` outlives the model.
    void SetHistory(const SessionHistory* history) { history_ = history; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    RowId InsertRow(const std::string& text, StatePicture picture);
    void DeleteAllRows();
    std::vector<RowId> RowIds() const { return rows_.Ids(); }
    RowId IdAt(int position) const { return rows_.IdAt(position); }
    std::string CellText(RowId row, int column) const;
    void SetCellText(RowId row, int column, const std::string& text);
    StatePicture Picture(RowId row) const;
    void SetPicture(RowId row, StatePicture picture);
    std::optional<Colour> RowColour(RowId row) const;
    void SetRowColour(RowId row, Colour text);
    void ClearRowColours();
    void SetRowValue(RowId row, std::int32_t value);
    // Stable sort by the comparator over row values; selection and current
    // row follow their rows (persistent indexes).
    void SortRows(const RowComparator& comparator);
    SortArrow ColumnArrow(int column) const;
    void SetColumnArrow(int column, SortArrow arrow);
    HeaderImageList HeaderImages() const { return header_images_; }
    void SetHeaderImages(HeaderImageList images);

    static QPixmap PictureOf(StatePicture picture);  // 12 x 12, null for kNone

  private:
    void EmitRowChanged(RowId row, int first_column, int last_column, const QList<int>& roles);

    ListRows rows_;
    std::unordered_map<RowId, std::array<QString, server_list::kColumnCount>> shown_;
    std::array<SortArrow, server_list::kColumnCount> column_arrows_;
    HeaderImageList header_images_ = HeaderImageList::kNone;
    const SessionHistory* history_ = nullptr;
};

// GBK <-> QString.
QString FromGbk(const std::string& gbk);
std::string ToGbk(const QString& text);
QColor ToQColor(Colour colour);

}  // namespace quillark
