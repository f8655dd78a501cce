// The filter box over the server list, and copying rows as text, as a user
// types, clicks and pastes.

#include "app/server_list_filter.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QToolTip>

#include "app_test_support.h"

namespace quillark {
namespace {

using testing_support::SpinUntil;

QString Utf8(const char* text) {
    return QString::fromUtf8(text);
}

// Types `text` into `box` as a user does: Latin keys as keys, Chinese as an
// input method commits it.
void Type(QLineEdit* box, const QString& text) {
    for (const QChar c : text) {
        if (c.unicode() < 0x80) {
            QTest::keyClick(box, c.toLatin1());
        } else {
            QInputMethodEvent commit;
            commit.setCommitString(c);
            QCoreApplication::sendEvent(box, &commit);
        }
    }
}

class ServerListFilterTest : public testing_support::ShownWindowTest {
  protected:
    // 2,000 regions: every tenth in 祖安, hosts and addresses by number.
    std::vector<RowId> FillMany() {
        std::vector<RegionBoard::Entry> entries;
        for (int i = 0; i < 2000; ++i) {
            const std::string place = i % 10 == 0 ? "祖安" : "艾欧尼亚";
            entries.push_back({place + std::to_string(i) + "区", "R" + std::to_string(i),
                               "h" + std::to_string(i) + ".Example.com", "浙江省杭州市"});
        }
        const std::vector<RowId> ids = board.Reset(entries);
        for (size_t i = 0; i < ids.size(); ++i) {
            board.SetAddress(ids[i],
                             "10.0." + std::to_string(i / 250) + "." + std::to_string(i % 250));
        }
        Model().Refresh();
        return ids;
    }
    int Shown() { return window->ListView()->model()->rowCount(); }
    QString Count() { return window->FilterCount()->text(); }
    // The text a row of the view shows in `column`.
    QString ShownText(int row, int column) {
        return window->ListView()->model()->index(row, column).data().toString();
    }
};

TEST_F(ServerListFilterTest, TypingNarrowsTheRowsAndTheCountFollows) {
    const std::vector<RowId> ids = FillMany();
    QLineEdit* box = window->FilterBox();
    ASSERT_TRUE(box->isVisible());
    EXPECT_EQ(Count(), Utf8("2000 / 2000 个区"));
    // Typed a key at a time, as a user does; each key narrows at once.
    const struct {
        const char* typed;
        int shown;
    } steps[] = {
        {"祖", 200},
        {"安", 200},
        {"1", 111},  // 祖安10区, 祖安100区 ... 祖安190区, 祖安1000区 ... 祖安1990区
    };
    for (const auto& step : steps) {
        Type(box, Utf8(step.typed));
        EXPECT_EQ(Shown(), step.shown) << step.typed;
        EXPECT_EQ(Count(), Utf8("%1 / 2000 个区").arg(step.shown)) << step.typed;
    }
    for (int row = 0; row < Shown(); ++row) {
        EXPECT_TRUE(ShownText(row, 0).startsWith(Utf8("祖安1"))) << row;
    }

    // Host (any case), address and location match as well as names.
    const struct {
        const char* text;
        int shown;
    } fields[] = {
        {"H1999.EXAMPLE", 1}, {"10.0.7.249", 1}, {"杭州", 2000}, {"r123", 11}, {"无此区", 0}};
    for (const auto& field : fields) {
        box->setText(Utf8(field.text));
        EXPECT_EQ(Shown(), field.shown) << field.text;
    }

    // The filter survives a sort and a pass's changes; the selection maps to
    // the region it shows.
    box->setText(Utf8("祖安19"));
    ASSERT_EQ(Shown(), 11);  // 祖安19?0区 and 祖安190区
    window->ListView()->header()->sectionClicked(server_list::kColumnName);
    QCoreApplication::processEvents();
    EXPECT_EQ(Shown(), 11);
    board.SetEchoResult(ids[190], std::chrono::microseconds(12'000));
    board.SetLocation(ids[1990], "广东省");
    Model().Refresh();
    EXPECT_EQ(Shown(), 11);
    window->ListView()->setCurrentIndex(window->ListView()->model()->index(0, 0));
    const RowId selected = window->SelectedRow();
    ASSERT_NE(selected, RowId::kNone);
    EXPECT_EQ(Utf8(Model().Find(selected)->display_name.c_str()), ShownText(0, 0));

    box->clear();
    EXPECT_EQ(Shown(), 2000);
    EXPECT_EQ(Count(), Utf8("2000 / 2000 个区"));
}

// Rows as the clipboard holds them after Ctrl+C and after the menu's copy of
// the whole list: tab-separated, the headless program's field names first.
TEST_F(ServerListFilterTest, CopiedRowsAreTabSeparatedWithTheFieldNames) {
    const std::vector<RowId> ids = Load({{"祖安", "R1", "c.example", "浙江"},
                                         {"艾欧尼亚", "R2", "a.example", "上海"},
                                         {"诺克萨斯\t二", "R3", "d.example", "广东"}});
    board.SetAddress(ids[0], "14.17.32.211");
    board.SetEchoResult(ids[0], std::chrono::microseconds(36'400));
    board.SetState(ids[0], "正常");
    Model().Refresh();
    ServerListView* view = window->ListView();
    view->setFocus();
    QApplication::clipboard()->clear();
    // Rows 0 and 2 selected (Ctrl+click), then Ctrl+C.
    view->selectionModel()->select(view->model()->index(0, 0),
                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    view->selectionModel()->select(view->model()->index(2, 0),
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
    const QStringList lines = QApplication::clipboard()->text().split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3) << QApplication::clipboard()->text().toStdString();
    EXPECT_EQ(lines[0], "server\tregion\thost\taddress\trtt_ms\tstate\tlocation");
    EXPECT_EQ(lines[1].split('\t'), (QStringList{Utf8("祖安"), "R1", "c.example", "14.17.32.211",
                                                 "36.4", Utf8("正常"), Utf8("浙江")}));
    // A tab inside a name would split it: it becomes a space.
    EXPECT_EQ(lines[2].split('\t').value(0), Utf8("诺克萨斯 二"));
    EXPECT_EQ(lines[2].split('\t').size(), 7);

    // The whole list, as filtered, from the row menu.
    window->FilterBox()->setText("a.example");
    QAction* copy_all = nullptr;
    for (QAction* action : window->RowMenu()->actions()) {
        if (action->text() == Utf8("复制列表中的所有行")) {
            copy_all = action;
        }
    }
    ASSERT_NE(copy_all, nullptr);
    copy_all->trigger();
    const QStringList shown = QApplication::clipboard()->text().split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(shown.size(), 2);
    EXPECT_TRUE(shown[1].startsWith(Utf8("艾欧尼亚\tR2\ta.example\t"))) << shown[1].toStdString();
    window->FilterBox()->clear();
    copy_all->trigger();
    EXPECT_EQ(QApplication::clipboard()->text().count('\n'), 4);
}

// A location too long for its column: the view says it is cut off and its
// tooltip is the whole text; a short one has none.
TEST_F(ServerListFilterTest, ACutOffCellHasItsWholeTextAsTooltip) {
    const std::string long_place = "北京市海淀区教育网中关村数据中心第三机房";
    Load({{"祖安", "", "c.example", long_place}, {"艾欧尼亚", "", "a.example", "上海"}});
    ServerListView* view = window->ListView();
    const QModelIndex cut = view->model()->index(0, server_list::kColumnLocation);
    const QModelIndex whole = view->model()->index(1, server_list::kColumnLocation);
    EXPECT_TRUE(view->IsCutOff(cut));
    EXPECT_FALSE(view->IsCutOff(whole));
    const QPoint at = view->visualRect(cut).center();
    QHelpEvent event(QEvent::ToolTip, at, view->viewport()->mapToGlobal(at));
    QCoreApplication::sendEvent(view->viewport(), &event);
    ASSERT_TRUE(SpinUntil([] { return QToolTip::isVisible(); }, 3000));
    EXPECT_EQ(QToolTip::text(), Utf8(long_place.c_str()));
    QToolTip::hideText();
}

}  // namespace
}  // namespace quillark
