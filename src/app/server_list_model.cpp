#include "app/server_list_model.h"

#include <QColor>

#include "app/history_text.h"
#include "history/session_history.h"
#include "platform/text_codec.h"

namespace quillark {
namespace {

Qt::Alignment AlignmentOf(int column) {
    const bool right =
        server_list::kColumns[static_cast<size_t>(column)].alignment == ColumnAlignment::kRight;
    return (right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
}

QString ShownText(const std::string& gbk) {
    QString text = FromGbk(gbk);
    if (text.size() > ServerListModel::kMaxShownCharacters) {
        text.truncate(ServerListModel::kMaxShownCharacters);
        text += QChar(0x2026);  // …
    }
    return text;
}

}  // namespace

QString FromGbk(const std::string& gbk) {
    const std::u16string wide = TextCodec::GbkToUtf16(gbk);
    return QString::fromUtf16(wide.data(), static_cast<qsizetype>(wide.size()));
}

std::string ToGbk(const QString& text) {
    return TextCodec::Utf16ToGbk(std::u16string_view(
        reinterpret_cast<const char16_t*>(text.utf16()), static_cast<size_t>(text.size())));
}

QColor ToQColor(Colour colour) {
    return QColor(colour.red, colour.green, colour.blue);
}

ServerListModel::ServerListModel(QObject* parent)
    : QAbstractTableModel(parent), rows_(server_list::kColumnCount) {
    column_arrows_.fill(SortArrow::kNone);
}

int ServerListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : rows_.Count();
}

int ServerListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : server_list::kColumnCount;
}

QVariant ServerListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rows_.Count() || !rows_.HasColumn(index.column())) {
        return {};
    }
    const ListRow& row = rows_.At(index.row());
    const auto column = static_cast<size_t>(index.column());
    switch (role) {
        case Qt::DisplayRole:
            return shown_.at(row.id)[column];
        case Qt::ToolTipRole:
            if (index.column() == server_list::kColumnLatency && history_ != nullptr) {
                if (const auto statistics = history_->Statistics(row.id)) {
                    return LatencyStatisticsText(*statistics);
                }
            }
            if (shown_.at(row.id)[column].size() > kMaxShownCharacters) {
                return FromGbk(row.cells[column]);
            }
            return {};
        case Qt::ForegroundRole:
            if (row.text_colour) {
                return ToQColor(*row.text_colour);
            }
            return {};
        case Qt::DecorationRole:
            if (index.column() == 0 && row.picture != StatePicture::kNone) {
                return PictureOf(row.picture);
            }
            return {};
        case Qt::TextAlignmentRole:
            return QVariant::fromValue(AlignmentOf(index.column()));
        default:
            return {};
    }
}

QVariant ServerListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || !rows_.HasColumn(section)) {
        return {};
    }
    const ColumnSpec& column = server_list::kColumns[static_cast<size_t>(section)];
    switch (role) {
        case Qt::DisplayRole:
            return QString::fromUtf8(column.title_utf8.data(),
                                     static_cast<qsizetype>(column.title_utf8.size()));
        case Qt::TextAlignmentRole:
            return QVariant::fromValue(AlignmentOf(section));
        case kSortArrowRole:
            return static_cast<int>(header_images_ == HeaderImageList::kSortArrows
                                        ? column_arrows_[static_cast<size_t>(section)]
                                        : SortArrow::kNone);
        default:
            return {};
    }
}

RowId ServerListModel::InsertRow(const std::string& text, StatePicture picture) {
    const int position = rows_.Count();
    beginInsertRows({}, position, position);
    const RowId row = rows_.Append(text, picture);
    shown_[row][0] = ShownText(text);
    endInsertRows();
    return row;
}

void ServerListModel::DeleteAllRows() {
    beginResetModel();
    rows_.Clear();
    shown_.clear();
    endResetModel();
}

void ServerListModel::EmitRowChanged(RowId row, int first_column, int last_column,
                                     const QList<int>& roles) {
    const std::optional<int> position = rows_.PositionOf(row);
    if (position) {
        emit dataChanged(index(*position, first_column), index(*position, last_column), roles);
    }
}

std::string ServerListModel::CellText(RowId row, int column) const {
    const ListRow* found = rows_.Find(row);
    if (found == nullptr || !rows_.HasColumn(column)) {
        return {};
    }
    return found->cells[static_cast<size_t>(column)];
}

void ServerListModel::SetCellText(RowId row, int column, const std::string& text) {
    ListRow* found = rows_.Find(row);
    if (found == nullptr || !rows_.HasColumn(column)) {
        return;
    }
    found->cells[static_cast<size_t>(column)] = text;
    shown_[row][static_cast<size_t>(column)] = ShownText(text);
    EmitRowChanged(row, column, column, {Qt::DisplayRole, Qt::ToolTipRole});
}

StatePicture ServerListModel::Picture(RowId row) const {
    const ListRow* found = rows_.Find(row);
    return found != nullptr ? found->picture : StatePicture::kNone;
}

void ServerListModel::SetPicture(RowId row, StatePicture picture) {
    if (ListRow* found = rows_.Find(row)) {
        found->picture = picture;
        EmitRowChanged(row, 0, 0, {Qt::DecorationRole});
    }
}

std::optional<Colour> ServerListModel::RowColour(RowId row) const {
    const ListRow* found = rows_.Find(row);
    return found != nullptr ? found->text_colour : std::nullopt;
}

void ServerListModel::SetRowColour(RowId row, Colour text) {
    if (ListRow* found = rows_.Find(row)) {
        found->text_colour = text;
        EmitRowChanged(row, 0, server_list::kColumnCount - 1, {Qt::ForegroundRole});
    }
}

void ServerListModel::ClearRowColours() {
    rows_.ClearColours();
    if (rows_.Count() > 0) {
        emit dataChanged(index(0, 0), index(rows_.Count() - 1, server_list::kColumnCount - 1),
                         {Qt::ForegroundRole});
    }
}

void ServerListModel::SetRowValue(RowId row, std::int32_t value) {
    if (ListRow* found = rows_.Find(row)) {
        found->value = value;
    }
}

void ServerListModel::SortRows(const RowComparator& comparator) {
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const std::vector<int> new_position = rows_.Sort(comparator);
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex& old : before) {
        after.push_back(index(new_position[static_cast<size_t>(old.row())], old.column()));
    }
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

SortArrow ServerListModel::ColumnArrow(int column) const {
    return rows_.HasColumn(column) ? column_arrows_[static_cast<size_t>(column)] : SortArrow::kNone;
}

void ServerListModel::SetColumnArrow(int column, SortArrow arrow) {
    if (rows_.HasColumn(column)) {
        column_arrows_[static_cast<size_t>(column)] = arrow;
        emit headerDataChanged(Qt::Horizontal, column, column);
    }
}

void ServerListModel::SetHeaderImages(HeaderImageList images) {
    header_images_ = images;
    emit headerDataChanged(Qt::Horizontal, 0, server_list::kColumnCount - 1);
}

QPixmap ServerListModel::PictureOf(StatePicture picture) {
    // Never destroyed: a pixmap must not outlive the application object.
    static const auto* pictures = new std::array<QPixmap, 3>{QPixmap(":/quillark/state_green.png"),
                                                             QPixmap(":/quillark/state_grey.png"),
                                                             QPixmap(":/quillark/state_amber.png")};
    const int index = static_cast<int>(picture);
    return (index >= 0 && index < 3) ? (*pictures)[static_cast<size_t>(index)] : QPixmap();
}

}  // namespace quillark
