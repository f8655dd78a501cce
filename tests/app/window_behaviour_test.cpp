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
#include "board/sort_order.h"
#include "platform/text/text_codec.h"
#include "program/row_commands.h"

namespace quillark {
namespace {

using testing_support::ArtifactPath;
using testing_support::PixelsNear;
using testing_support::RecordingLauncher;
using testing_support::SharedActions;
using testing_support::SpinUntil;

class WindowBehaviourTest : public testing_support::ShownWindowTest {
  protected:
    // Four regions in this order, measured as a pass leaves them (or while
    // it runs: 比尔吉沃特's echo is under way).
    std::vector<RowId> FillRows() {
        const std::vector<RowId> ids = board.Reset({{"祖安", "", "c.example", ""},
                                                    {"艾欧尼亚", "", "a.example", ""},
                                                    {"诺克萨斯", "", "d.example", ""},
                                                    {"比尔吉沃特", "", "b.example", ""}});
        const char* addresses[] = {"14.17.32.211", "101.226.76.10", "101.226.1.1", "1.2.3.4"};
        for (size_t i = 0; i < ids.size(); ++i) {
            board.SetAddress(ids[i], addresses[i]);
        }
        board.SetEchoResult(ids[0], std::chrono::microseconds(36'400));
        board.SetEchoResult(ids[1], std::nullopt);
        board.SetEchoResult(ids[2], std::chrono::microseconds(5'000));
        board.StartEcho(ids[3]);
        Model().Refresh();
        return ids;
    }
    // The loader's sort of the board, by name.
    void SortBoardByName() {
        board.Sort([](const Region& a, const Region& b) {
            return CompareAscending(a, b, server_list::kColumnName) < 0;
        });
        Model().Refresh();
    }
    void ClickHeader(int column) {
        QHeaderView* header = window->ListView()->header();
        const int x = header->sectionViewportPosition(column) + header->sectionSize(column) / 2;
        const QPoint point(x, header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, point);
        QCoreApplication::processEvents();
    }
    // The arrow picture the header shows for each column: 0 up, 1 down, -1 none.
    std::vector<int> Arrows() {
        std::vector<int> arrows;
        for (int column = 0; column < server_list::kColumnCount; ++column) {
            arrows.push_back(
                window->ListView()
                    ->model()
                    ->headerData(column, Qt::Horizontal, ServerListModel::kSortArrowRole)
                    .toInt());
        }
        return arrows;
    }
    std::vector<int> ArrowOnly(int column, int arrow) {
        std::vector<int> arrows(server_list::kColumnCount, -1);
        arrows[static_cast<size_t>(column)] = arrow;
        return arrows;
    }
    int PositionOf(RowId row) { return Model().PositionOf(row).value_or(-1); }
};

TEST_F(WindowBehaviourTest, TimerPeriodRules) {
    QComboBox* combo = window->IntervalCombo();
    auto choose = [&](int index) { testing_support::ChooseInComboBox(combo, index); };
    IntervalTimer& timer = window->Timer();
    const std::size_t chosen_before = SharedActions().Intervals().size();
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
    // The program hears every choice (its history keeps a day at the interval).
    const std::vector<int> chosen = SharedActions().Intervals();
    EXPECT_EQ(
        std::vector<int>(chosen.begin() + static_cast<std::ptrdiff_t>(chosen_before), chosen.end()),
        (std::vector<int>{5, 5, 10, 0}));
    timer.SetPeriod(-5);
    EXPECT_FALSE(timer.IsRunning());
    EXPECT_EQ(timer.Period(), 0);

    // A tick starts a test pass on the UI thread.
    const int before = SharedActions().Passes();
    timer.SetPeriod(30);
    EXPECT_TRUE(SpinUntil([&] { return SharedActions().Passes() >= before + 2; }, 5000));
    timer.SetPeriod(0);
}

// Every sort flips the direction, whatever the column; the arrow shows the
// way the rows run; a latency that was not measured sorts as the slowest and
// addresses compare as numbers.
TEST_F(WindowBehaviourTest, HeaderClicksSortAndMoveTheArrow) {
    FillRows();
    EXPECT_EQ(Arrows(), std::vector<int>(server_list::kColumnCount, -1));
    SortBoardByName();  // the loader's sort: name ascending
    EXPECT_EQ(ShownColumn(0),
              (std::vector<std::string>{"艾欧尼亚", "比尔吉沃特", "诺克萨斯", "祖安"}));
    EXPECT_EQ(Arrows(), ArrowOnly(0, 0));

    ClickHeader(0);  // descending
    EXPECT_FALSE(Model().Order().Ascending());
    EXPECT_EQ(ShownColumn(0).front(), "祖安");
    EXPECT_EQ(Arrows(), ArrowOnly(0, 1));

    ClickHeader(4);  // ascending: the fastest first, the unmeasured last
    EXPECT_TRUE(Model().Order().Ascending());
    EXPECT_EQ(ShownColumn(4), (std::vector<std::string>{"5ms", "36ms", "Scaning...", "..."}));
    EXPECT_EQ(Arrows(), ArrowOnly(4, 0));
    window->grab().save(ArtifactPath("sorted-by-latency.png"));

    ClickHeader(4);  // descending: the unmeasured first, in the order they had
    EXPECT_EQ(ShownColumn(4), (std::vector<std::string>{"Scaning...", "...", "36ms", "5ms"}));
    EXPECT_EQ(Arrows(), ArrowOnly(4, 1));

    ClickHeader(2);  // ascending
    EXPECT_EQ(ShownColumn(2),
              (std::vector<std::string>{"a.example", "b.example", "c.example", "d.example"}));
    EXPECT_EQ(Arrows(), ArrowOnly(2, 0));

    ClickHeader(3);  // descending, every octet counted
    EXPECT_EQ(ShownColumn(3), (std::vector<std::string>{"101.226.76.10", "101.226.1.1",
                                                        "14.17.32.211", "1.2.3.4"}));
    EXPECT_EQ(Arrows(), ArrowOnly(3, 1));
}

TEST_F(WindowBehaviourTest, SelectionFollowsItsRowWhenSorted) {
    const std::vector<RowId> ids = FillRows();
    window->ListView()->setCurrentIndex(window->ListView()->model()->index(0, 0));  // 祖安
    ASSERT_EQ(window->SelectedRow(), ids[0]);
    Model().SortByColumn(0);
    EXPECT_EQ(PositionOf(ids[0]), 3);
    EXPECT_EQ(window->SelectedRow(), ids[0]);
    EXPECT_EQ(window->ListView()->currentIndex().row(), 3);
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

    EXPECT_EQ(PixelsNear(paint(), row_rect(1), red), 0);
    // A worker thread colours 艾欧尼亚 (position 1) red, as a ping worker
    // does: it writes to the board and never waits for the window.
    const RowId ionia = Model().IdAt(1);
    std::thread worker([&] {
        board.SetState(ionia, "满载");
        board.ShowStateColour(ionia);
    });
    worker.join();
    ASSERT_TRUE(SpinUntil(
        [&] { return Model().index(1, 3).data(Qt::ForegroundRole).value<QColor>() == red; }, 5000));
    QImage coloured = paint();
    coloured.save(ArtifactPath("row-colours.png"));
    EXPECT_GT(PixelsNear(coloured, row_rect(1), red), 10);
    for (int other : {0, 2, 3}) {
        EXPECT_EQ(PixelsNear(coloured, row_rect(other), red), 0) << other;
    }

    // A sort moves the colour with its row.
    Model().SortByColumn(0);
    const int moved = PositionOf(ionia);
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
    focused.save(ArtifactPath("row-colours-focused.png"));
    EXPECT_EQ(PixelsNear(focused, row_rect(moved), red, 30), 0);
    const QColor highlight = view->palette().color(QPalette::Active, QPalette::Highlight);
    EXPECT_GT(PixelsNear(focused, row_rect(moved), highlight, 10),
              row_rect(moved).width() * row_rect(moved).height() / 2);

    // Cleared: every row in the list's own colours.
    window->TestButton()->setFocus();
    board.ClearColours();
    Model().Refresh();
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
    // The terminal runs the tool through a fixed script that keeps it open
    // once the tool ends; the host is the script's last argument.
    ASSERT_EQ(launcher.started.size(), 1u);
    ASSERT_EQ(launcher.started[0].size(), 8u);
    EXPECT_EQ(launcher.started[0][0], "/usr/bin/xterm");
    EXPECT_EQ(launcher.started[0][2], "/usr/bin/sh");
    EXPECT_EQ(launcher.started[0][6], "/usr/bin/ping");
    EXPECT_EQ(launcher.started[0][7], "d.example");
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
    EXPECT_EQ(window->SelectedRow(), RowId::kNone);
    menu->hide();
    // On row 2: the row is selected and the menu shows.
    right_click(cell.center());
    ASSERT_TRUE(SpinUntil([&] { return menu->isVisible(); }, 2000));
    EXPECT_EQ(window->SelectedRow(), Model().IdAt(2));
    const QList<QAction*> items = menu->actions();
    ASSERT_EQ(items.size(), 9);
    EXPECT_EQ(items[0]->text(), QString::fromUtf8("持续 Ping"));
    EXPECT_TRUE(items[1]->isSeparator());
    EXPECT_EQ(items[2]->text(), QString::fromUtf8("路由追踪"));
    EXPECT_TRUE(items[3]->isSeparator());
    EXPECT_EQ(items[4]->text(), QString::fromUtf8("复制选中的行"));
    EXPECT_EQ(items[5]->text(), QString::fromUtf8("复制列表中的所有行"));
    EXPECT_TRUE(items[6]->isSeparator());
    EXPECT_EQ(items[7]->text(), QString::fromUtf8("延迟历史..."));
    EXPECT_EQ(items[8]->text(), QString::fromUtf8("状态变化提醒"));
    EXPECT_TRUE(items[8]->isCheckable());
    items[2]->trigger();
    menu->hide();
    ASSERT_EQ(launcher.started.size(), 3u);
    EXPECT_EQ(launcher.started[2][6], "/usr/bin/traceroute");
    EXPECT_EQ(launcher.started[2].back(), "d.example");
    items[0]->trigger();
    ASSERT_EQ(launcher.started.size(), 4u);
    EXPECT_EQ(launcher.started[3][6], "/usr/bin/ping");

    // A hostile host from the catalogue starts nothing.
    Load({{"诺克萨斯", "", "-oProxyCommand=x", ""}, {"祖安", "", "d.example; rm -rf ~", ""}});
    for (int position : {0, 1}) {
        view->setCurrentIndex(view->model()->index(position, 0));
        ASSERT_NE(window->SelectedRow(), RowId::kNone);
        window->ContinuousPing();
        window->TraceRoute();
    }
    // No selection: empty host, nothing starts.
    view->clearSelection();
    window->ContinuousPing();
    EXPECT_EQ(launcher.started.size(), 4u);

    // The update link opens the update page in the desktop's browser.
    QTest::mousePress(window->UpdateLink(), Qt::LeftButton);
    ASSERT_EQ(launcher.started.size(), 5u);
    EXPECT_EQ(launcher.started[4],
              (std::vector<std::string>{"/usr/bin/xdg-open", std::string(kUpdatePageAddress)}));
    // The donation line's link too; a link that is not a plain web address
    // opens nothing and says so.
    auto* donation = window->findChild<QLabel*>("donationLink");
    ASSERT_NE(donation, nullptr);
    emit donation->linkActivated(QString::fromUtf8(kDonationAddress.data()));
    ASSERT_EQ(launcher.started.size(), 6u);
    EXPECT_EQ(launcher.started[5],
              (std::vector<std::string>{"/usr/bin/xdg-open", std::string(kDonationAddress)}));
    // The refusal shows on the help tab, where the user clicked.
    EXPECT_TRUE(window->HelpNotice()->text().isEmpty());
    emit donation->linkActivated("file:///etc/passwd");
    EXPECT_EQ(launcher.started.size(), 6u);
    EXPECT_TRUE(window->HelpNotice()->text().contains(QString::fromUtf8("网址")))
        << window->HelpNotice()->text().toStdString();
    EXPECT_FALSE(window->Strip()->FullText().contains(QString::fromUtf8("网址")));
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
    struct Sample {
        const char *name, *region, *host, *address;
        std::optional<int> latency_ms;  // none: no answer
        bool scanning;
        const char *status, *place;
    } samples[] = {
        {"艾欧尼亚01区 ", "艾欧尼亚", "hn1.lol.example", "101.226.76.10", 36, false, "正常",
         "上海市 电信"},
        {"祖安03区 ", "祖安", "hn3.lol.example", "14.17.32.211", 41, false, "拥挤",
         "广东省深圳市 电信"},
        {"诺克萨斯04区 ", "诺克萨斯", "hn4.lol.example", "101.226.1.1", 38, false, "满载",
         "上海市 电信"},
        {"比尔吉沃特01区 ", "比尔吉沃特", "wt1.lol.example", "61.151.224.5", std::nullopt, false,
         "维护", "浙江省杭州市 联通"},
        {"皮尔特沃夫05区 ", "皮尔特沃夫", "hn5.lol.example", "", std::nullopt, true, "未知状态",
         "正在查询服务器物理归属地..."},
    };
    std::vector<RegionBoard::Entry> entries;
    for (const Sample& sample : samples) {
        entries.push_back({sample.name, sample.region, sample.host, sample.place});
    }
    const std::vector<RowId> ids = board.Reset(entries);
    SortBoardByName();
    for (size_t i = 0; i < ids.size(); ++i) {
        const Sample& sample = samples[i];
        board.SetAddress(ids[i], sample.address);
        board.SetState(ids[i], sample.status);
        if (sample.scanning) {
            board.StartEcho(ids[i]);
            continue;
        }
        board.SetEchoResult(
            ids[i], sample.latency_ms ? std::optional(std::chrono::milliseconds(*sample.latency_ms))
                                      : std::nullopt);
        board.ShowStateColour(ids[i]);
    }
    Model().Refresh();
    window->TestButton()->setFocus();
    QCoreApplication::processEvents();
    EXPECT_TRUE(window->grab().save(ArtifactPath("tab-servers-sample.png")));
}

}  // namespace
}  // namespace quillark
