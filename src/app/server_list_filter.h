#pragma once

#include <QSortFilterProxyModel>

#include "board/row_id.h"

namespace quillark {

class ServerListModel;

// The rows of the server list whose name, region, host, address or location
// contains the typed text (any case); all rows while the text is empty. It
// keeps the list's own order, so sorts and passes go through it unchanged.
class ServerListFilter : public QSortFilterProxyModel {
    Q_OBJECT
  public:
    ServerListFilter(ServerListModel& list, QObject* parent);

    void SetText(const QString& text);
    const QString& Text() const { return text_; }
    // The region shown at `row` of the filtered list; kNone when none.
    RowId IdAt(int row) const;
    // Regions shown and regions in the list (the placeholder counts as none).
    int ShownRegions() const;
    int AllRegions() const;

  signals:
    void CountsChanged();

  protected:
    bool filterAcceptsRow(int source_row, const QModelIndex& source_parent) const override;

  private:
    ServerListModel& list_;
    QString text_;
};

}  // namespace quillark
