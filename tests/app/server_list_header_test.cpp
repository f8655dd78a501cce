// The server list's header as it is painted: every section shows its title,
// and the sorted column an arrow that points the way its rows run.

#include "app/server_list_header.h"

#include <gtest/gtest.h>

#include <QHeaderView>
#include <QImage>

#include "app/main_window.h"
#include "app_test_support.h"
#include "board/server_list_columns.h"

namespace quillark {
namespace {

using testing_support::ArtifactPath;

// What the pixels of one header section hold: the runs of columns that have
// ink in them (the arrow, then the title's glyphs), and per row the ink of
// the first run.
struct SectionInk {
    std::vector<std::pair<int, int>> runs;  // [first, last] x of each run
    std::vector<int> first_run_rows;        // ink pixels per row in the first run
};

bool IsInk(const QImage& image, int x, int y) {
    return qGray(image.pixel(x, y)) < 110;
}

// Ink inside `rect`, a few pixels in from its sides (the section's
// separators and frame are not ink).
SectionInk InkOf(const QImage& image, const QRect& rect) {
    SectionInk ink;
    const QRect inner = rect.adjusted(2, 3, -2, -3);
    std::vector<bool> inked(static_cast<size_t>(inner.width()), false);
    for (int x = inner.left(); x <= inner.right(); ++x) {
        for (int y = inner.top(); y <= inner.bottom(); ++y) {
            if (IsInk(image, x, y)) {
                inked[static_cast<size_t>(x - inner.left())] = true;
            }
        }
    }
    // Glyph strokes of one title lie closer than this; the arrow stands apart.
    constexpr int kGapBetweenRuns = 3;
    for (int i = 0; i < inner.width(); ++i) {
        if (!inked[static_cast<size_t>(i)]) {
            continue;
        }
        const int x = inner.left() + i;
        if (!ink.runs.empty() && x - ink.runs.back().second <= kGapBetweenRuns) {
            ink.runs.back().second = x;
        } else {
            ink.runs.push_back({x, x});
        }
    }
    if (!ink.runs.empty()) {
        for (int y = inner.top(); y <= inner.bottom(); ++y) {
            int count = 0;
            for (int x = ink.runs.front().first; x <= ink.runs.front().second; ++x) {
                count += IsInk(image, x, y) ? 1 : 0;
            }
            ink.first_run_rows.push_back(count);
        }
    }
    return ink;
}

// Up when the first run widens downwards (a triangle standing on its base).
std::optional<SortArrow> ArrowOf(const SectionInk& ink) {
    std::vector<int> rows;
    for (const int count : ink.first_run_rows) {
        if (count > 0) {
            rows.push_back(count);
        }
    }
    if (rows.size() < 3) {
        return std::nullopt;
    }
    if (rows.front() < rows.back()) {
        return SortArrow::kUp;
    }
    if (rows.front() > rows.back()) {
        return SortArrow::kDown;
    }
    return std::nullopt;
}

class ServerListHeaderPixels : public testing_support::ShownWindowTest {
  protected:
    void FillRows() {
        const std::vector<RowId> ids =
            board.Reset({{"x", "", "", ""}, {"x", "", "", ""}, {"x", "", "", ""}});
        board.SetEchoResult(ids[0], std::chrono::milliseconds(36));
        board.SetEchoResult(ids[1], std::nullopt);
        board.SetEchoResult(ids[2], std::chrono::milliseconds(5));
        Model().Refresh();
    }
    QImage Header() {
        QCoreApplication::processEvents();
        return window->ListView()->header()->grab().toImage();
    }
    QRect Section(int column) {
        QHeaderView* header = window->ListView()->header();
        return QRect(header->sectionViewportPosition(column), 0, header->sectionSize(column),
                     header->height());
    }
    // The width a section's title takes when drawn.
    int TitleWidth(int column) {
        const QString title =
            window->ListView()->model()->headerData(column, Qt::Horizontal).toString();
        return window->ListView()->header()->fontMetrics().boundingRect(title).width();
    }
};

TEST_F(ServerListHeaderPixels, EverySectionShowsItsTitleAndTheSortedOneItsArrow) {
    FillRows();
    for (const bool ascending : {true, false}) {
        SCOPED_TRACE(ascending ? "ascending" : "descending");
        Model().SortByColumn(server_list::kColumnLatency);
        ASSERT_EQ(Model().Order().Ascending(), ascending);
        const QImage image = Header();
        image.save(ArtifactPath(ascending ? "header-ascending.png" : "header-descending.png"));
        for (int column = 0; column < server_list::kColumnCount; ++column) {
            SCOPED_TRACE(column);
            const SectionInk ink = InkOf(image, Section(column));
            ASSERT_FALSE(ink.runs.empty()) << "a blank section";
            const bool sorted = column == server_list::kColumnLatency;
            // The title is the ink after the arrow: as wide as its text.
            const auto& title_first = ink.runs[sorted ? 1 : 0];
            ASSERT_GE(ink.runs.size(), sorted ? 2u : 1u);
            const int title_width = ink.runs.back().second - title_first.first + 1;
            EXPECT_NEAR(title_width, TitleWidth(column), 3);
            if (sorted) {
                EXPECT_EQ(ArrowOf(ink), ascending ? SortArrow::kUp : SortArrow::kDown);
                EXPECT_LE(ink.runs[0].second - ink.runs[0].first + 1,
                          ServerListHeader::kArrowWidth + 1);
            }
        }
        // The rows run the way the arrow points.
        const std::string first = Shown(0, server_list::kColumnLatency);
        EXPECT_EQ(first, ascending ? "5ms" : "...");
    }
}

}  // namespace
}  // namespace quillark
