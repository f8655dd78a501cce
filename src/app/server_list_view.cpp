#include "app/server_list_view.h"

#include <QFocusEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QStyledItemDelegate>
#include <QToolTip>

#include "app/server_list_header.h"
#include "app/server_list_model.h"

namespace quillark {
namespace {

// Shows a cell as unselected while its list lacks the focus: the text keeps
// the row's colour and the picture is not drawn in its selected mode.
class RowDelegate : public QStyledItemDelegate {
  public:
    explicit RowDelegate(ServerListView* view) : QStyledItemDelegate(view), view_(view) {}

    void Prepare(QStyleOptionViewItem* option, const QModelIndex& index) const {
        initStyleOption(option, index);
    }

    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override {
        // The model's own tooltip (statistics, a very long text) comes first.
        if (event->type() == QEvent::ToolTip && !index.data(Qt::ToolTipRole).isValid() &&
            view_->IsCutOff(index)) {
            QToolTip::showText(event->globalPos(), index.data(Qt::DisplayRole).toString(), view);
            return true;
        }
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    }

  protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        if (!view_->hasFocus()) {
            option->state &= ~QStyle::State_Selected;
        }
    }

  private:
    ServerListView* view_;
};

}  // namespace

ServerListView::ServerListView(QAbstractItemModel* model, QWidget* parent) : QTreeView(parent) {
    setHeader(new ServerListHeader(this));
    setModel(model);
    setItemDelegate(new RowDelegate(this));
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    // Several rows may be selected, to copy them together.
    setSelectionMode(QAbstractItemView::ExtendedSelection);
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

bool ServerListView::IsCutOff(const QModelIndex& index) const {
    if (!index.isValid()) {
        return false;
    }
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.rect = visualRect(index);
    static_cast<const RowDelegate*>(itemDelegate())->Prepare(&option, index);
    const QRect text_box = style()->subElementRect(QStyle::SE_ItemViewItemText, &option, this);
    // The style's text margin on either side.
    const int margin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
    return option.fontMetrics.horizontalAdvance(option.text) > text_box.width() - 2 * margin;
}

void ServerListView::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Copy)) {
        emit CopyRequested();
        event->accept();
        return;
    }
    QTreeView::keyPressEvent(event);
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
