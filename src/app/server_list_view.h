#pragma once

#include <QTreeView>

namespace quillark {

// The server list: a report list whose rows take their text colour
// and state picture from the model. While the list lacks the keyboard focus
// the selection is not shown, so a selected row keeps its own colours and
// picture. A cell too narrow for its text has the whole text as its tooltip.
class ServerListView : public QTreeView {
    Q_OBJECT
  public:
    ServerListView(QAbstractItemModel* model, QWidget* parent);

    // Whether the cell shows less than its whole text.
    bool IsCutOff(const QModelIndex& index) const;

  signals:
    // The copy keys (Ctrl+C): the window copies the selected rows.
    void CopyRequested();

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                 const QModelIndex& index) const override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
};

}  // namespace quillark
