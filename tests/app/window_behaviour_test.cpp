// The window's behaviour: timer periods, header clicks with arrows, row
// colours as painted, row commands, resizing.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QCursor>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <atomic>
#include <thread>

#include "app/main_window.h"
#include "app_test_support.h"
#include "listview/server_list_columns.h"
#include "platform/gbk_literal.h"
#include "platform/text_codec.h"
#include "program/row_commands.h"

namespace quillark {
namespace {

using namespace literals;
using testing_support::ArtifactPath;
using testing_support::PixelsNear;
using testing_support::RecordingLauncher;
using testing_support::SharedActions;
using testing_support::SpinUntil;

class WindowBehaviourTest : public testing_support::ShownWindowTest {
  protected:
    void FillRows() {
        List().DeleteAllRows();
        struct Row {
            const std::string name, host, address, latency;
        } rows[] = {
            {"祖安"_gbk, "c.example", "14.17.32.211", "36ms"},
            {"艾欧尼亚"_gbk, "a.example", "101.226.76.10", "..."},
            {"诺克萨斯"_gbk, "d.example", "101.226.1.1", "5ms"},
            {"比尔吉沃特"_gbk, "b.example", "1.2.3.4", "Scaning..."},
        };
        for (const Row& row : rows) {
            const RowId index = List().InsertRow(row.name, StatePicture::kNotMeasured);
            List().SetCellText(index, server_list::kColumnHost, row.host);
            List().SetCellText(index, server_list::kColumnAddress, row.address);
            List().SetCellText(index, server_list::kColumnLatency, row.latency);
        }
    }
    void ClickHeader(int column) {
        QHeaderView* header = window->ListView()->header();
        const int x = header->sectionViewportPosition(column) + header->sectionSize(column) / 2;
        const QPoint point(x, header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, point);
        QCoreApplication::processEvents();
    }
    std::vector<int> Arrows() {
        std::vector<int> images;
        for (int column = 0; column < 7; ++column) {
            images.push_back(static_cast<int>(List().GetColumnArrow(column)));
        }
        return images;
    }
    // The arrow picture the header shows for a column: 0 up, 1 down, -1 none.
    int ShownArrow(int column) {
        return window->ListView()
            ->model()
            ->headerData(column, Qt::Horizontal, ServerListModel::kSortArrowRole)
            .toInt();
    }
    std::vector<std::string> Column(int column) {
        std::vector<std::string> texts;
        for (const RowId row : List().RowIds()) {
            texts.push_back(List().GetCellText(row, column));
        }
        return texts;
    }
};

TEST_F(WindowBehaviourTest, TimerPeriodRules) {
    QComboBox* combo = window->IntervalCombo();
    auto choose = [&](int index) { testing_support::ChooseInComboBox(combo, index); };
    IntervalTimer& timer = window->Timer();
    choose(1);  // 5秒
    EXPECT_EQ(timer.Period(), 5000);
    EXPECT_TRUE(timer.IsRunning());
    QTest::qWait(400);
    const int remaining = timer.RemainingTime();
    EXPECT_LE(remaining, 4700);
    choose(1);  // 5秒 again: the countdown goes on
    EXPECT_LE(timer.RemainingTime(), remaining);
    choose(2);  // 10秒: restarted from now
    EXPECT_EQ(timer.Period(), 10000);
    EXPECT_GT(timer.RemainingTime(), 9500);
    choose(0);  // 手动测速: stopped
    EXPECT_EQ(timer.Period(), 0);
    EXPECT_FALSE(timer.IsRunning());
    timer.SetPeriod(-5);
    EXPECT_FALSE(timer.IsRunning());
    EXPECT_EQ(timer.Period(), 0);

    // A tick starts a test pass on the UI thread.
    const int before = SharedActions().Passes();
    timer.SetPeriod(30);
    EXPECT_TRUE(SpinUntil([&] { return SharedActions().Passes() >= before + 2; }, 5000));
    timer.SetPeriod(0);
}

TEST_F(WindowBehaviourTest, HeaderClicksSortAndMoveTheArrow) {
    FillRows();
    // The loader's sort: column 0 ascending, picture 0.
    sort_state.SortListByColumn(List(), 0, SortType::kText);
    EXPECT_EQ(Column(0), (std::vector<std::string>{"艾欧尼亚"_gbk, "比尔吉沃特"_gbk, "诺克萨斯"_gbk,
                                                   "祖安"_gbk}));
    EXPECT_EQ(Arrows(), (std::vector<int>{0, -1, -1, -1, -1, -1, -1}));
    EXPECT_EQ(ShownArrow(0), 0);

    ClickHeader(0);  // descending, picture 1
    EXPECT_FALSE(sort_state.SortAscending());
    EXPECT_EQ(Column(0).front(), "祖安"_gbk);
    EXPECT_EQ(ShownArrow(0), 1);

    ClickHeader(4);  // ascending (every click flips), arrow up; unmeasured hosts last
    EXPECT_TRUE(sort_state.SortAscending());
    EXPECT_EQ(sort_state.Type(), SortType::kInteger);
    EXPECT_EQ(Column(4), (std::vector<std::string>{"5ms", "36ms", "Scaning...", "..."}));
    EXPECT_EQ(ShownArrow(4), 0);
    EXPECT_EQ(ShownArrow(0), -1);
    window->grab().save(ArtifactPath("sorted-by-latency.png"));

    ClickHeader(4);  // descending, arrow down
    EXPECT_EQ(Column(4), (std::vector<std::string>{"Scaning...", "...", "36ms", "5ms"}));
    EXPECT_EQ(ShownArrow(4), 1);

    ClickHeader(2);  // ascending, arrow up
    EXPECT_EQ(Column(2),
              (std::vector<std::string>{"a.example", "b.example", "c.example", "d.example"}));
    EXPECT_EQ(ShownArrow(2), 0);
    EXPECT_EQ(ShownArrow(4), -1);

    ClickHeader(3);  // descending, addresses as 32-bit numbers, arrow down
    EXPECT_EQ(sort_state.Type(), SortType::kDecimal);
    EXPECT_FALSE(sort_state.SortAscending());
    EXPECT_EQ(Column(3), (std::vector<std::string>{"101.226.76.10", "101.226.1.1", "14.17.32.211",
                                                   "1.2.3.4"}));
    EXPECT_EQ(ShownArrow(3), 1);
}

TEST_F(WindowBehaviourTest, SelectionFollowsItsRowWhenSorted) {
    FillRows();
    window->ListView()->setCurrentIndex(window->ListView()->model()->index(0, 0));  // 祖安
    ASSERT_EQ(List().SelectedRow(), List().RowIds().front());
    sort_state.SortListByColumn(List(), 0, SortType::kText);
    EXPECT_EQ(List().GetCellText(List().SelectedRow(), 0), "祖安"_gbk);
}

TEST_F(WindowBehaviourTest, RowColoursAsPaintedFollowTheirRows) {
    FillRows();
    ServerListView* view = window->ListView();
    window->TestButton()->setFocus();  // the list has no focus
    const QColor red(255, 0, 0);
    auto row_rect = [&](int position) {
        const QRect cell = view->visualRect(view->model()->index(position, 0));
        return QRect(0, cell.top(), view->viewport()->width(), cell.height());
    };
    auto paint = [&] {
        QCoreApplication::processEvents();
        return view->viewport()->grab().toImage();
    };
    auto position_of = [&](RowId row) {
        const std::vector<RowId> rows = List().RowIds();
        return static_cast<int>(std::find(rows.begin(), rows.end(), row) - rows.begin());
    };

    EXPECT_EQ(PixelsNear(paint(), row_rect(1), red), 0);
    // A worker thread colours 艾欧尼亚 (position 1) red, as a ping worker does.
    const RowId ionia = List().RowIds().at(1);
    // The write waits for the UI thread, so the events go on meanwhile.
    std::atomic<bool> written{false};
    std::thread worker([&] {
        List().SetRowColour(ionia, Colour{255, 0, 0});
        written = true;
    });
    const bool done = SpinUntil([&] { return written.load(); }, 5000);
    worker.join();
    ASSERT_TRUE(done);
    QImage coloured = paint();
    coloured.save(ArtifactPath("row-colours.png"));
    EXPECT_GT(PixelsNear(coloured, row_rect(1), red), 10);
    for (int other : {0, 2, 3}) {
        EXPECT_EQ(PixelsNear(coloured, row_rect(other), red), 0) << other;
    }

    // A sort moves the colour with its row.
    sort_state.SortListByColumn(List(), 0, SortType::kText);
    const int moved = position_of(ionia);
    ASSERT_EQ(moved, 0);
    QImage sorted = paint();
    sorted.save(ArtifactPath("row-colours-sorted.png"));
    EXPECT_GT(PixelsNear(sorted, row_rect(moved), red), 10);
    for (int other : {1, 2, 3}) {
        EXPECT_EQ(PixelsNear(sorted, row_rect(other), red), 0) << other;
    }

    // Selected without the list's focus: the row keeps its own colour.
    view->selectionModel()->select(view->model()->index(moved, 0),
                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    EXPECT_GT(PixelsNear(paint(), row_rect(moved), red), 10);

    // Selected with the focus: the highlight shows instead.
    view->setFocus();
    view->setCurrentIndex(view->model()->index(moved, 0));
    ASSERT_TRUE(SpinUntil([&] { return view->hasFocus(); }, 2000));
    QImage focused = paint();
    EXPECT_EQ(PixelsNear(focused, row_rect(moved), red, 30), 0);
    const QColor highlight = view->palette().color(QPalette::Active, QPalette::Highlight);
    EXPECT_GT(PixelsNear(focused, row_rect(moved), highlight, 10),
              row_rect(moved).width() * row_rect(moved).height() / 2);

    // Cleared: every row in the list's own colours.
    window->TestButton()->setFocus();
    List().ClearRowColours();
    EXPECT_EQ(PixelsNear(paint(), row_rect(moved), red), 0);
}

TEST_F(WindowBehaviourTest, RowCommandsStartTheMappedTools) {
    FillRows();
    ServerListView* view = window->ListView();
    view->setFocus();
    // Double-click row 2 (诺克萨斯, d.example): continuous ping of the host name.
    const QRect cell = view->visualRect(view->model()->index(2, 1));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, cell.center());
    ASSERT_EQ(launcher.started.size(), 1u);
    EXPECT_EQ(launcher.started[0],
              (std::vector<std::string>{"/usr/bin/xterm", "-e", "/usr/bin/ping", "d.example"}));
    // Enter on the selected row.
    QTest::keyClick(view, Qt::Key_Return);
    ASSERT_EQ(launcher.started.size(), 2u);
    EXPECT_EQ(launcher.started[1].back(), "d.example");

    // The popup menu at the cursor + 3 pixels, from a right click anywhere.
    const QPoint cursor = window->mapToGlobal(QPoint(300, 300));
    QCursor::setPos(cursor);
    auto right_click = [&](const QPoint& at) {
        QTest::mouseClick(view->viewport(), Qt::RightButton, {}, at);
        // The platform turns a right click into a context-menu event.
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, view->viewport()->mapToGlobal(at));
        QCoreApplication::sendEvent(view->viewport(), &event);
    };
    QMenu* menu = window->RowMenu();
    // Below the last row: the menu shows too (and the click clears the selection).
    right_click(QPoint(200, 400));
    ASSERT_TRUE(SpinUntil([&] { return menu->isVisible(); }, 2000));
    EXPECT_EQ(menu->pos(), QCursor::pos() + QPoint(3, 3));
    EXPECT_EQ(List().SelectedRow(), RowId::kNone);
    menu->hide();
    // On row 2: the row is selected and the menu shows.
    right_click(cell.center());
    ASSERT_TRUE(SpinUntil([&] { return menu->isVisible(); }, 2000));
    EXPECT_EQ(List().SelectedRow(), List().RowIds().at(2));
    const QList<QAction*> items = menu->actions();
    ASSERT_EQ(items.size(), 6);
    EXPECT_EQ(items[0]->text(), QString::fromUtf8("持续 Ping"));
    EXPECT_TRUE(items[1]->isSeparator());
    EXPECT_EQ(items[2]->text(), QString::fromUtf8("路由追踪"));
    EXPECT_TRUE(items[3]->isSeparator());
    EXPECT_EQ(items[4]->text(), QString::fromUtf8("延迟历史..."));
    EXPECT_EQ(items[5]->text(), QString::fromUtf8("状态变化提醒"));
    EXPECT_TRUE(items[5]->isCheckable());
    items[2]->trigger();
    menu->hide();
    ASSERT_EQ(launcher.started.size(), 3u);
    EXPECT_EQ(launcher.started[2], (std::vector<std::string>{"/usr/bin/xterm", "-e",
                                                             "/usr/bin/traceroute", "d.example"}));
    items[0]->trigger();
    ASSERT_EQ(launcher.started.size(), 4u);
    EXPECT_EQ(launcher.started[3][2], "/usr/bin/ping");

    // A hostile host from the catalogue starts nothing.
    const RowId noxus = List().RowIds().at(2);
    List().SetCellText(noxus, server_list::kColumnHost, "-oProxyCommand=x");
    window->ContinuousPing();
    window->TraceRoute();
    List().SetCellText(noxus, server_list::kColumnHost, "d.example; rm -rf ~");
    window->ContinuousPing();
    // No selection: empty host, nothing starts.
    view->clearSelection();
    window->ContinuousPing();
    EXPECT_EQ(launcher.started.size(), 4u);

    // The update link opens the update page in the desktop's browser.
    QTest::mousePress(window->UpdateLink(), Qt::LeftButton);
    ASSERT_EQ(launcher.started.size(), 5u);
    EXPECT_EQ(launcher.started[4],
              (std::vector<std::string>{"/usr/bin/xdg-open", std::string(kUpdatePageAddress)}));
}

TEST_F(WindowBehaviourTest, ResizingKeepsTheListAsWideAsTheClientArea) {
    ServerListView* view = window->ListView();
    EXPECT_EQ(view->width(), window->width());
    window->setFixedSize(700, 583);
    QCoreApplication::processEvents();
    EXPECT_EQ(view->width(), 700);
    EXPECT_EQ(view->height(), 483);
    window->showMinimized();
    window->showNormal();
    window->setFixedSize(848, 583);
    QCoreApplication::processEvents();
    EXPECT_EQ(view->width(), window->width());
    EXPECT_EQ(view->height(), 483);
}

// A populated list for the README (made-up hosts and places).
TEST_F(WindowBehaviourTest, SampleScreenshot) {
    List().DeleteAllRows();
    struct Sample {
        const char *name, *region, *host, *address, *latency, *status, *place;
        StatePicture picture;
        std::optional<Colour> colour;
    } samples[] = {
        {"艾欧尼亚01区 ", "艾欧尼亚", "hn1.lol.example", "101.226.76.10", "36ms", "正常",
         "上海市 电信", StatePicture::kAnswered, Colour{0, 0, 0}},
        {"祖安03区 ", "祖安", "hn3.lol.example", "14.17.32.211", "41ms", "拥挤",
         "广东省深圳市 电信", StatePicture::kAnswered, Colour{255, 128, 0}},
        {"诺克萨斯04区 ", "诺克萨斯", "hn4.lol.example", "101.226.1.1", "38ms", "满载",
         "上海市 电信", StatePicture::kAnswered, Colour{255, 0, 0}},
        {"比尔吉沃特01区 ", "比尔吉沃特", "wt1.lol.example", "61.151.224.5", "...", "维护",
         "浙江省杭州市 联通", StatePicture::kNoAnswer, Colour{128, 128, 128}},
        {"皮尔特沃夫05区 ", "皮尔特沃夫", "hn5.lol.example", "", "Scaning...", "未知状态",
         "正在查询服务器物理归属地...", StatePicture::kNotMeasured, std::nullopt},
    };
    for (const Sample& sample : samples) {
        const RowId row = List().InsertRow(TextCodec::Utf8ToGbk(sample.name), sample.picture);
        List().SetCellText(row, 1, TextCodec::Utf8ToGbk(sample.region));
        List().SetCellText(row, 2, sample.host);
        List().SetCellText(row, 3, sample.address);
        List().SetCellText(row, 4, sample.latency);
        List().SetCellText(row, 5, TextCodec::Utf8ToGbk(sample.status));
        List().SetCellText(row, 6, TextCodec::Utf8ToGbk(sample.place));
    }
    sort_state.SortListByColumn(List(), 0, SortType::kText);
    // As the workers do after the sort: each row by its status.
    for (const Sample& sample : samples) {
        for (const RowId row : List().RowIds()) {
            if (List().GetCellText(row, 2) == sample.host && sample.colour) {
                List().SetRowColour(row, *sample.colour);
            }
        }
    }
    window->TestButton()->setFocus();
    QCoreApplication::processEvents();
    EXPECT_TRUE(window->grab().save(ArtifactPath("tab-servers-sample.png")));
    List().ClearRowColours();
}

}  // namespace
}  // namespace quillark
