/*
 * Draws the server list's header sections. The style paints only the section background; this code
 * then places a small filled triangle for the sort arrow and the elided title as one block. The
 * arrow direction comes from the model through kSortArrowRole.
 */
#include "app/server_list_header.h"

#include <QPainter>
#include <QPainterPath>

#include "app/server_list_model.h"

namespace quillark {
namespace {

// The triangle fills the box. right()+1 and bottom()+1 reach the box's outer edge, because QRect's
// right and bottom are the last pixel inside it. Any arrow other than kUp points down.
void DrawArrow(QPainter* painter, const QRect& box, SortArrow arrow, const QColor& colour) {
    QPainterPath triangle;
    if (arrow == SortArrow::kUp) {
        triangle.moveTo(box.left(), box.bottom() + 1);
        triangle.lineTo(box.left() + box.width() / 2.0, box.top());
        triangle.lineTo(box.right() + 1, box.bottom() + 1);
    } else {
        triangle.moveTo(box.left(), box.top());
        triangle.lineTo(box.left() + box.width() / 2.0, box.bottom() + 1);
        triangle.lineTo(box.right() + 1, box.top());
    }
    triangle.closeSubpath();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->fillPath(triangle, colour);
    painter->restore();
}

}  // namespace

ServerListHeader::ServerListHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
    setSectionsClickable(true);
    setSectionsMovable(false);
    setStretchLastSection(false);
    setHighlightSections(false);
    setSortIndicatorShown(false);
    setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

void ServerListHeader::paintSection(QPainter* painter, const QRect& rect, int logical_index) const {
    QStyleOptionHeader option;
    initStyleOption(&option);
    initStyleOptionForIndex(&option, logical_index);
    option.rect = rect;
    const QString title = option.text;
    // Text and icon are cleared so the style draws only the background. The title is drawn below,
    // positioned next to the arrow.
    option.text.clear();
    option.icon = QIcon();
    // The style saves and restores the painter's clip around the section;
    // with no clip set it restores an empty one, which would hide the arrow
    // and the title drawn below.
    painter->save();
    style()->drawControl(QStyle::CE_Header, &option, painter, this);
    painter->restore();

    // The model returns the arrow as an int, which is cast back here to SortArrow.
    const auto arrow = static_cast<SortArrow>(
        model()
            ->headerData(logical_index, Qt::Horizontal, ServerListModel::kSortArrowRole)
            .toInt());
    const bool right_aligned = (option.textAlignment & Qt::AlignRight) != 0;
    // An arrow takes 8 px plus a 4 px gap, so 12 px; with no arrow the title takes the whole
    // block.
    const int arrow_space = arrow == SortArrow::kNone ? 0 : kArrowWidth + kGap;
    const QRect inner = rect.adjusted(kGap, 0, -kGap, 0);
    const int title_width =
        std::min(fontMetrics().horizontalAdvance(title), inner.width() - arrow_space);
    // Worked example: a right-aligned 100 px section at x=0 with a 40 px title gives inner 4..95
    // and a block_left of 96-40-12=44. The arrow then spans 44..51 and the title 56..95. A
    // left-aligned section starts the block at inner.left().
    const int block_left =
        right_aligned ? inner.right() + 1 - title_width - arrow_space : inner.left();
    if (arrow != SortArrow::kNone) {
        // Vertically centred: the top sits 3 px above the rect's centre line (7/2 in integer
        // arithmetic).
        const QRect box(block_left, rect.center().y() - kArrowHeight / 2, kArrowWidth,
                        kArrowHeight);
        DrawArrow(painter, box, arrow, palette().color(QPalette::ButtonText));
    }
    const QRect title_box(block_left + arrow_space, rect.top(), title_width, rect.height());
    painter->save();
    painter->setPen(palette().color(QPalette::ButtonText));
    // The title is drawn left-aligned inside its box, because the box itself has already been
    // placed for either alignment.
    painter->drawText(title_box, Qt::AlignLeft | Qt::AlignVCenter,
                      fontMetrics().elidedText(title, Qt::ElideRight, title_box.width()));
    painter->restore();
}

}  // namespace quillark
