#pragma once

#include <QTreeView>

namespace quillark {

class ServerListModel;

// The server list: a report list whose rows take their text colour
// and state picture from the model. While the list lacks the keyboard focus
// the selection is not shown, so a selected row keeps its own colours and
// picture.
class ServerListView : public QTreeView {
    Q_OBJECT
  public:
    ServerListView(ServerListModel* model, QWidget* parent);

  protected:
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                 const QModelIndex& index) const override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
};

}  // namespace quillark
