/*
 * Narrows the ServerListModel to rows whose name, region name, host, address or location contain
 * the trimmed filter text, compared case-insensitively. It reports a count change whenever rows
 * come, go, are reset or are reordered.
 */
#include "app/server_list_filter.h"

#include "app/server_list_model.h"

namespace quillark {

ServerListFilter::ServerListFilter(ServerListModel& list, QObject* parent)
    : QSortFilterProxyModel(parent), list_(list) {
    setSourceModel(&list);
    // The list sorts itself; the filter only narrows, and follows changes
    // of the rows' text as passes bring them.
    setDynamicSortFilter(true);
    connect(this, &QAbstractItemModel::rowsInserted, this, &ServerListFilter::CountsChanged);
    connect(this, &QAbstractItemModel::rowsRemoved, this, &ServerListFilter::CountsChanged);
    connect(this, &QAbstractItemModel::modelReset, this, &ServerListFilter::CountsChanged);
    connect(this, &QAbstractItemModel::layoutChanged, this, &ServerListFilter::CountsChanged);
}

void ServerListFilter::SetText(const QString& text) {
    const QString trimmed = text.trimmed();
    // Comparison is on trimmed text. Typing "eu " after "eu" causes no refilter and no count
    // signal.
    if (trimmed == text_) {
        return;
    }
    text_ = trimmed;
    invalidateRowsFilter();
    emit CountsChanged();
}

bool ServerListFilter::filterAcceptsRow(int source_row, const QModelIndex& /*parent*/) const {
    const Region* region = list_.RegionAt(source_row);
    // Every row passes while the text is empty, and a row whose id is kNone always passes.
    if (text_.isEmpty() || region == nullptr || region->id == RowId::kNone) {
        return true;
    }
    for (const std::string* field : {&region->display_name, &region->region_name, &region->host,
                                     &region->address, &region->location}) {
        if (QString::fromStdString(*field).contains(text_, Qt::CaseInsensitive)) {
            return true;
        }
    }
    return false;
}

RowId ServerListFilter::IdAt(int row) const {
    const QModelIndex source = mapToSource(index(row, 0));
    return source.isValid() ? list_.IdAt(source.row()) : RowId::kNone;
}

int ServerListFilter::ShownRegions() const {
    // The proxy still shows the kNone row, yet the count is zero while the list holds no real
    // region.
    return AllRegions() == 0 ? 0 : rowCount();
}

int ServerListFilter::AllRegions() const {
    // A kNone id at position 0 means the list holds only the placeholder, so it counts as zero.
    return list_.IdAt(0) == RowId::kNone ? 0 : list_.rowCount();
}

}  // namespace quillark
