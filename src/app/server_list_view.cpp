#include "app/server_list_view.h"

#include <QFocusEvent>
#include <QStyledItemDelegate>

#include "app/server_list_header.h"
#include "app/server_list_model.h"

namespace quillark {
namespace {

// Shows a cell as unselected while its list lacks the focus: the text keeps
// the row's colour and the picture is not drawn in its selected mode.
class RowDelegate : public QStyledItemDelegate {
  public:
    explicit RowDelegate(QWidget* view) : QStyledItemDelegate(view), view_(view) {}

  protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        if (!view_->hasFocus()) {
            option->state &= ~QStyle::State_Selected;
        }
    }

  private:
    QWidget* view_;
};

}  // namespace

ServerListView::ServerListView(ServerListModel* model, QWidget* parent) : QTreeView(parent) {
    setHeader(new ServerListHeader(this));
    setModel(model);
    setItemDelegate(new RowDelegate(this));
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSortingEnabled(false);              // sorting is our own, never Qt's
    header()->setSectionsClickable(true);  // which setSortingEnabled(false) turned off
    setIconSize(QSize(12, 12));
    setFrameShape(QFrame::Box);  // a thin static edge
    setFrameShadow(QFrame::Plain);
    setLineWidth(1);
    setContextMenuPolicy(Qt::CustomContextMenu);
    QFont list_font = font();
    list_font.setPixelSize(12);
    list_font.setWeight(QFont::Normal);
    setFont(list_font);
    QPalette colours = palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        colours.setColor(group, QPalette::Text, Qt::black);
        colours.setColor(group, QPalette::Base, Qt::white);
        colours.setColor(group, QPalette::Window, Qt::white);
    }
    setPalette(colours);
    for (const ColumnSpec& column : server_list::kColumns) {
        header()->resizeSection(column.index, column.width);
    }
}

void ServerListView::drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
    if (hasFocus()) {
        QTreeView::drawRow(painter, option, index);
        return;
    }
    // The row panel behind the cells is painted from the view's own state:
    // without the focus its selection colour is the list's background.
    QStyleOptionViewItem row_option = option;
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        row_option.palette.setColor(group, QPalette::Highlight,
                                    option.palette.color(group, QPalette::Base));
    }
    QTreeView::drawRow(painter, row_option, index);
}

void ServerListView::focusInEvent(QFocusEvent* event) {
    QTreeView::focusInEvent(event);
    viewport()->update();
}

void ServerListView::focusOutEvent(QFocusEvent* event) {
    QTreeView::focusOutEvent(event);
    viewport()->update();
}

}  // namespace quillark
