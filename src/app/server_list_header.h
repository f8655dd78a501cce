#pragma once

#include <QHeaderView>

namespace quillark {

// The server list's header: each title with its sort arrow right beside it,
// on the title's side of the column (left of a left-aligned title, left of a
// right-aligned title too, so the two always stand together), drawn dark
// enough to read on the header's background.
class ServerListHeader : public QHeaderView {
    Q_OBJECT
  public:
    static constexpr int kArrowWidth = 8;
    static constexpr int kArrowHeight = 7;
    static constexpr int kGap = 4;

    explicit ServerListHeader(QWidget* parent);

  protected:
    void paintSection(QPainter* painter, const QRect& rect, int logical_index) const override;
};

}  // namespace quillark
