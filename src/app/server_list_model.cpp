/*
 * A table model that mirrors RegionBoard snapshots. The board's change listener may fire from any
 * thread; it only asks for a refresh, which is coalesced onto a single-shot timer on the model's
 * thread. Refresh either rebuilds every row when the snapshot generation changes, or replaces just
 * the rows whose region object changed. Each row caches its shown text. position_of_ maps row ids
 * to positions and is rebuilt after every reset or reorder. Header clicks and the board's own
 * sorts both go through order_ and Reorder().
 */
#include "app/server_list_model.h"

#include <QColor>
#include <algorithm>
#include <numeric>

#include "app/history_text.h"
#include "history/session_history.h"

namespace quillark {
namespace {

Qt::Alignment AlignmentOf(int column) {
    const bool right =
        server_list::kColumns[static_cast<size_t>(column)].alignment == ColumnAlignment::kRight;
    // Every column is vertically centred; only columns specified as kRight align right.
    return (right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
}

QString ShownText(const std::string& utf8) {
    QString text = QString::fromStdString(utf8);
    // With a limit of N, a text of N+1 characters is shown as N characters plus "…". The shown
    // length is then N+1, which is what makes data() offer the full text as a tooltip.
    if (text.size() > ServerListModel::kMaxShownCharacters) {
        text.truncate(ServerListModel::kMaxShownCharacters);
        text += QChar(0x2026);  // …
    }
    return text;
}

bool ValidColumn(int column) {
    return column >= 0 && column < server_list::kColumnCount;
}

}  // namespace

ServerListModel::ServerListModel(RegionBoard& board, QObject* parent)
    : QAbstractTableModel(parent), board_(board) {
    refresh_timer_.setSingleShot(true);
    refresh_timer_.setInterval(kRefreshIntervalMs);
    connect(&refresh_timer_, &QTimer::timeout, this, &ServerListModel::Refresh);
    // The placeholder row comes first, so the list is never empty before the first snapshot. The
    // listener is installed before the first Refresh, so changes made in between still request a
    // refresh.
    rows_.push_back(MakeRow(Placeholder()));
    IndexPositions();
    board_.SetChangeListener([this] { RefreshSoon(); });
    Refresh();
}

ServerListModel::~ServerListModel() {
    // Clears the listener, so the board does not call into a destroyed model.
    board_.SetChangeListener({});
}

std::shared_ptr<const Region> ServerListModel::Placeholder() {
    auto region = std::make_shared<Region>();
    region->display_name = server_list::kPlaceholderNameUtf8;
    region->region_name = server_list::kPlaceholderAddress;
    return region;
}

ServerListModel::Row ServerListModel::MakeRow(std::shared_ptr<const Region> region) {
    Row row;
    for (int column = 0; column < server_list::kColumnCount; ++column) {
        // Text is computed once per region object and reused until the board hands over a
        // different object for that row.
        row.shown[static_cast<size_t>(column)] = ShownText(CellText(*region, column));
    }
    row.region = std::move(region);
    return row;
}

void ServerListModel::RefreshSoon() {
    // exchange returns the previous value, so only the first request since the last Refresh posts.
    // Later requests ride on that one.
    if (refresh_asked_.exchange(true)) {
        return;  // one is on its way
    }
    // Queued to the model's thread, because the timer has to be started there.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // An active timer is left running, so a burst of changes within kRefreshIntervalMs
            // produces one Refresh and is not pushed back.
            if (!refresh_timer_.isActive()) {
                refresh_timer_.start();
            }
        },
        Qt::QueuedConnection);
}

void ServerListModel::Refresh() {
    // Cleared first, so a change that arrives during this Refresh asks for another one.
    refresh_asked_ = false;
    const BoardSnapshot snapshot = board_.Snapshot();
    if (snapshot.generation != generation_) {
        StartOver(snapshot);
    } else {
        UpdateChangedRows(snapshot);
    }
    // The board is sorted once after each load, by name: the list counts it
    // as a sort by the name column, so it flips the direction as a click does.
    if (snapshot.sorts != sorts_) {
        // Flips once for each board sort not yet seen. For example, going from 1 seen sort to a
        // snapshot count of 3 flips the name column twice. If the snapshot's count is lower,
        // nothing flips and the count is simply taken over.
        for (; sorts_ < snapshot.sorts; ++sorts_) {
            order_.Flip(server_list::kColumnName);
        }
        sorts_ = snapshot.sorts;
        Reorder();
        emit headerDataChanged(Qt::Horizontal, 0, server_list::kColumnCount - 1);
    }
}

void ServerListModel::StartOver(const BoardSnapshot& snapshot) {
    // A new generation may bring a different set of ids, so the view is reset rather than patched
    // row by row.
    beginResetModel();
    rows_.clear();
    rows_.reserve(snapshot.regions.size());
    for (const auto& region : snapshot.regions) {
        rows_.push_back(MakeRow(region));
    }
    IndexPositions();
    generation_ = snapshot.generation;
    endResetModel();
}

void ServerListModel::UpdateChangedRows(const BoardSnapshot& snapshot) {
    std::vector<int> changed;
    for (const auto& region : snapshot.regions) {
        // Regions whose id has no row are skipped here; rows are only added by StartOver.
        const auto found = position_of_.find(region->id);
        if (found == position_of_.end()) {
            continue;
        }
        Row& row = rows_[static_cast<size_t>(found->second)];
        // Compares object identity, not contents: the board signals a change by handing over a new
        // Region object.
        if (row.region != region) {
            row = MakeRow(region);
            changed.push_back(found->second);
        }
    }
    // One signal per run of adjacent rows.
    std::sort(changed.begin(), changed.end());
    // Groups changed rows into runs. For example, changed rows {2,3,4,7} emit one dataChanged for
    // rows 2–4 and one for row 7.
    for (size_t first = 0; first < changed.size();) {
        size_t last = first;
        while (last + 1 < changed.size() && changed[last + 1] == changed[last] + 1) {
            ++last;
        }
        emit dataChanged(index(changed[first], 0),
                         index(changed[last], server_list::kColumnCount - 1));
        first = last + 1;
    }
}

void ServerListModel::SortByColumn(int column) {
    if (!ValidColumn(column)) {
        return;
    }
    order_.Flip(column);
    Reorder();
    emit headerDataChanged(Qt::Horizontal, 0, server_list::kColumnCount - 1);
}

void ServerListModel::Reorder() {
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    std::vector<int> order(rows_.size());
    std::iota(order.begin(), order.end(), 0);
    // Sorts positions rather than rows, and stably, so rows that order_ counts as equal keep their
    // previous relative order.
    std::stable_sort(order.begin(), order.end(), [this](int a, int b) {
        return order_.Less(*rows_[static_cast<size_t>(a)].region,
                           *rows_[static_cast<size_t>(b)].region);
    });
    std::vector<int> new_position(rows_.size());
    std::vector<Row> sorted;
    sorted.reserve(rows_.size());
    for (size_t position = 0; position < order.size(); ++position) {
        // Maps each old position to its new one. For example, an order of [2,0,1] gives
        // new_position[2]=0, [0]=1 and [1]=2. This keeps the selection and current index on the
        // same regions.
        new_position[static_cast<size_t>(order[position])] = static_cast<int>(position);
        sorted.push_back(std::move(rows_[static_cast<size_t>(order[position])]));
    }
    rows_ = std::move(sorted);
    IndexPositions();
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex& old : before) {
        after.push_back(index(new_position[static_cast<size_t>(old.row())], old.column()));
    }
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void ServerListModel::IndexPositions() {
    position_of_.clear();
    for (size_t position = 0; position < rows_.size(); ++position) {
        // If two rows share an id, the later position wins.
        position_of_[rows_[position].region->id] = static_cast<int>(position);
    }
}

int ServerListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int ServerListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : server_list::kColumnCount;
}

QVariant ServerListModel::data(const QModelIndex& index, int role) const {
    const Region* region = RegionAt(index.row());
    if (!index.isValid() || region == nullptr || !ValidColumn(index.column())) {
        return {};
    }
    const auto column = static_cast<size_t>(index.column());
    const QString& shown = rows_[static_cast<size_t>(index.row())].shown[column];
    switch (role) {
        case Qt::DisplayRole:
            return shown;
        case Qt::ToolTipRole:
            // On the latency column, recorded statistics take precedence over the truncation
            // tooltip, with the probe method added when one is known. Without statistics, the code
            // falls through to the truncation check.
            if (index.column() == server_list::kColumnLatency && history_ != nullptr) {
                if (const auto statistics = history_->Statistics(region->id)) {
                    const QString text = LatencyStatisticsText(*statistics);
                    return probe_in_use_.isEmpty()
                               ? text
                               : text + QString::fromUtf8("\n测速方式 ") + probe_in_use_;
                }
            }
            if (shown.size() > kMaxShownCharacters) {
                return QString::fromStdString(CellText(*region, index.column()));
            }
            return {};
        case Qt::ForegroundRole:
            if (const std::optional<Colour> colour = TextColourOf(*region)) {
                return QColor(colour->red, colour->green, colour->blue);
            }
            return {};
        case Qt::DecorationRole:
            if (index.column() == 0) {
                // Qualified so that it calls the free function that picks a region's state
                // picture, rather than this class's static PictureOf.
                return PictureOf(quillark::PictureOf(*region));
            }
            return {};
        case Qt::TextAlignmentRole:
            return QVariant::fromValue(AlignmentOf(index.column()));
        default:
            return {};
    }
}

QVariant ServerListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || !ValidColumn(section)) {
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
            // Sent as an int; the header casts it back to SortArrow.
            return static_cast<int>(order_.ArrowOf(section));
        default:
            return {};
    }
}

RowId ServerListModel::IdAt(int position) const {
    const Region* region = RegionAt(position);
    return region != nullptr ? region->id : RowId::kNone;
}

std::optional<int> ServerListModel::PositionOf(RowId id) const {
    const auto found = position_of_.find(id);
    if (found == position_of_.end()) {
        return std::nullopt;
    }
    return found->second;
}

const Region* ServerListModel::Find(RowId id) const {
    const std::optional<int> position = PositionOf(id);
    return position ? RegionAt(*position) : nullptr;
}

const Region* ServerListModel::RegionAt(int position) const {
    if (position < 0 || static_cast<size_t>(position) >= rows_.size()) {
        return nullptr;
    }
    return rows_[static_cast<size_t>(position)].region.get();
}

QPixmap ServerListModel::PictureOf(StatePicture picture) {
    // Never destroyed: a pixmap must not outlive the application object.
    static const auto* pictures = new std::array<QPixmap, 3>{QPixmap(":/quillark/state_green.png"),
                                                             QPixmap(":/quillark/state_grey.png"),
                                                             QPixmap(":/quillark/state_amber.png")};
    const int index = static_cast<int>(picture);
    // The enum value is used as an index into the green, grey and amber pixmaps. Any value outside
    // 0–2 gives a null pixmap.
    return (index >= 0 && index < 3) ? (*pictures)[static_cast<size_t>(index)] : QPixmap();
}

}  // namespace quillark
