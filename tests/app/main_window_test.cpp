/*
 * Checks the main window as it starts: its fixed size, tabs, server list columns and placeholder
 * row, interval choice, test button, control names, and the global ping and help tabs, saving a
 * screenshot of each tab. Each test builds its own window over its own board and a launcher that
 * starts nothing. All of them share one RecordingActions that keeps counting for the whole run, so
 * counts are compared with a value taken before the step. Showing the window is what asks for the
 * server list, which ShowAndWait waits for.
 */
#include "app/main_window.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabBar>
#include <QTest>
#include <QTreeWidget>

#include "app_test_support.h"
#include "board/server_list_columns.h"

namespace quillark {
namespace {

using testing_support::ArtifactPath;
using testing_support::RecordingLauncher;
using testing_support::SharedActions;
using testing_support::SpinUntil;

// Passes the view's size along, so the text need not be nul-terminated.
QString Utf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

class MainWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The window is built but not shown; tests that need it on screen call ShowAndWait.
        window = std::make_unique<MainWindow>(SharedActions(), board, launcher);
    }
    void ShowAndWait() {
        // Loads are read before showing because the shared actions keep the counts of earlier
        // tests; waiting for one more shows that this show asked for a load.
        const int loads_before = SharedActions().Loads();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        ASSERT_TRUE(SharedActions().WaitForLoads(loads_before + 1, 5000));
        // Lets the window handle events queued while waiting.
        QCoreApplication::processEvents();
    }
    RecordingLauncher launcher;
    RegionBoard board;
    std::unique_ptr<MainWindow> window;
};

TEST_F(MainWindowTest, StartUpState) {
    // Baseline for the check that showing alone starts no pass.
    const int passes_before = SharedActions().Passes();
    ShowAndWait();
    EXPECT_EQ(window->windowTitle(), "Quillark v1.3");
    // The frame size, decorations included, is fixed, and equal minimum and maximum sizes keep the
    // user from resizing.
    EXPECT_EQ(window->frameGeometry().size(), QSize(848, 583));
    EXPECT_EQ(window->minimumSize(), window->maximumSize());  // not resizable
    EXPECT_FALSE(window->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(window->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_EQ(window->palette().color(QPalette::Window), QColor(252, 252, 254));

    // Tabs with their icons; the first is selected.
    ASSERT_EQ(window->Tabs()->count(), 3);
    EXPECT_EQ(window->Tabs()->tabText(0), Utf8("LOL服务器"));
    EXPECT_EQ(window->Tabs()->tabText(1), Utf8("全球Ping"));
    EXPECT_EQ(window->Tabs()->tabText(2), Utf8("帮助信息"));
    for (int tab = 0; tab < 3; ++tab) {
        EXPECT_FALSE(window->Tabs()->tabIcon(tab).isNull());
        // Each tab icon's first available size is 16 by 16.
        EXPECT_EQ(window->Tabs()->tabIcon(tab).availableSizes().value(0), QSize(16, 16));
    }
    EXPECT_EQ(window->Tabs()->currentIndex(), 0);
    EXPECT_TRUE(window->Page(0)->isVisible());
    EXPECT_FALSE(window->Page(1)->isVisible());

    // The list: columns, the placeholder row, no selection.
    ServerListView* view = window->ListView();
    EXPECT_EQ(view->objectName(), "serverList");
    // Designed 832 wide; the size-changed rule makes it as wide as the client area.
    EXPECT_EQ(view->geometry(), QRect(0, 23, window->width(), 483));
    EXPECT_EQ(view->font().pixelSize(), 12);
    EXPECT_EQ(view->selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_EQ(view->selectionMode(), QAbstractItemView::ExtendedSelection);  // to copy rows
    EXPECT_FALSE(view->isSortingEnabled());
    EXPECT_TRUE(view->header()->sectionsClickable());
    EXPECT_FALSE(view->header()->sectionsMovable());
    // Every column spec must match the header: width, title, and right alignment exactly for the
    // columns marked kRight, read from the first row's alignment role.
    for (const ColumnSpec& column : server_list::kColumns) {
        EXPECT_EQ(view->header()->sectionSize(column.index), column.width);
        EXPECT_EQ(view->model()->headerData(column.index, Qt::Horizontal).toString(),
                  Utf8(column.title_utf8));
        const auto alignment = view->model()
                                   ->index(0, column.index)
                                   .data(Qt::TextAlignmentRole)
                                   .value<Qt::Alignment>();
        EXPECT_EQ(bool(alignment & Qt::AlignRight), column.alignment == ColumnAlignment::kRight);
    }
    // Until the board is loaded: the placeholder row.
    ServerListModel* model = window->ListModel();
    // Before any load the model holds one placeholder row, not measured, and nothing is selected.
    ASSERT_EQ(model->rowCount(), 1);
    EXPECT_EQ(model->index(0, 0).data().toString(), Utf8("测试主机"));
    EXPECT_EQ(model->index(0, 1).data().toString(), Utf8("192.168.1.1"));
    EXPECT_EQ(model->Find(model->IdAt(0))->outcome, LatencyState::kNotMeasured);
    EXPECT_EQ(window->SelectedRow(), RowId::kNone);
    // The first cell's decoration is a 12 by 12 pixmap.
    EXPECT_EQ(view->model()->index(0, 0).data(Qt::DecorationRole).value<QPixmap>().size(),
              QSize(12, 12));

    // The interval selector, the timer, the button with the focus.
    QComboBox* combo = window->IntervalCombo();
    const char* texts[] = {"手动测速", "5秒", "10秒", "20秒", "30秒", "60秒"};
    // Item data holds the period in seconds; 0 is the manual choice, which is selected at start,
    // so the timer has period 0 and does not run.
    const int values[] = {0, 5, 10, 20, 30, 60};
    ASSERT_EQ(combo->count(), 6);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(combo->itemText(i), Utf8(texts[i]));
        EXPECT_EQ(combo->itemData(i).toInt(), values[i]);
    }
    EXPECT_FALSE(combo->isEditable());
    EXPECT_EQ(combo->currentIndex(), 0);
    EXPECT_EQ(window->Timer().Period(), 0);
    EXPECT_FALSE(window->Timer().IsRunning());
    QPushButton* button = window->TestButton();
    EXPECT_EQ(button->text(), Utf8("手动测速"));
    EXPECT_EQ(button->iconSize(), QSize(24, 24));
    EXPECT_EQ(button->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(button->font().pixelSize(), 14);
    // Focus can arrive after the window is exposed, so the test spins for up to two seconds.
    EXPECT_TRUE(SpinUntil([&] { return button->hasFocus(); }, 2000));
    EXPECT_EQ(SharedActions().Passes(), passes_before);

    // The button starts a test pass.
    QTest::mouseClick(button, Qt::LeftButton);
    // One click starts exactly one pass.
    EXPECT_EQ(SharedActions().Passes(), passes_before + 1);
}

// Tools that drive the window (accessibility, automation, style sheets) find
// its controls by these names.
TEST_F(MainWindowTest, ControlsAreFoundByTheirNames) {
    // The window was built in SetUp but never shown, so the lookups are made on an unshown window;
    // the tab bar's parent widget carries the name pages.
    const std::pair<const char*, QObject*> controls[] = {
        {"pages", window->Tabs()->parentWidget()},
        {"serverList", window->ListView()},
        {"intervalChoice", window->IntervalCombo()},
        {"testButton", window->TestButton()},
        {"rowMenu", window->RowMenu()},
        {"globalPingList", window->GlobalPingList()},
        {"helpText", window->HelpLabel()},
        {"updateLink", window->UpdateLink()},
    };
    for (const auto& [name, control] : controls) {
        ASSERT_NE(control, nullptr) << name;
        // findChild returns the first match, so equality also means no earlier child shares the
        // name.
        EXPECT_EQ(window->findChild<QObject*>(name), control) << name;
    }
    // Every named control's name is plain ASCII.
    for (const QObject* child : window->findChildren<QObject*>()) {
        for (const QChar c : child->objectName()) {
            EXPECT_LT(c.unicode(), 0x80) << child->objectName().toStdString();
        }
    }
}

TEST_F(MainWindowTest, GlobalPingAndHelpTabs) {
    ShowAndWait();
    QTreeWidget* global = window->GlobalPingList();
    ASSERT_EQ(global->columnCount(), 3);
    EXPECT_EQ(global->headerItem()->text(0), Utf8("服务器名称"));
    EXPECT_EQ(global->headerItem()->text(1), "KEY");
    EXPECT_EQ(global->headerItem()->text(2), Utf8("测试状态"));
    EXPECT_EQ(global->header()->sectionSize(0), 200);
    EXPECT_EQ(global->header()->sectionSize(1), 100);
    EXPECT_EQ(global->topLevelItemCount(), 0);
    // The global ping list has a fixed 872 by 554 geometry, starting at y 23 like the server list.
    EXPECT_EQ(global->geometry(), QRect(0, 23, 872, 554));

    QWidget* help = window->HelpLabel();
    // The help label keeps its source text in a sourceText property, which must equal HelpText();
    // that text uses CR LF line ends.
    EXPECT_EQ(help->property("sourceText").toString(), MainWindow::HelpText());
    EXPECT_TRUE(MainWindow::HelpText().startsWith(Utf8("【Quillark】\r\n\r\n服务器列表")));
    EXPECT_TRUE(MainWindow::HelpText().endsWith(Utf8("建议选择正常大区游戏\r\n")));
    EXPECT_EQ(help->palette().color(QPalette::WindowText), QColor(0, 102, 204));
    EXPECT_EQ(help->geometry(), QRect(221, 72, 488, 264));
    auto* logo = window->findChild<QLabel*>("logo");
    auto* code = window->findChild<QLabel*>("donationCode");
    ASSERT_TRUE(logo && code);
    EXPECT_EQ(logo->pixmap().size(), QSize(96, 96));
    EXPECT_EQ(code->pixmap().size(), QSize(150, 150));
    // Each of these labels must exist under its name and have text.
    for (const char* name : {"donationLink", "donationHint", "updateLink", "rightsNotice"}) {
        auto* label = window->findChild<QLabel*>(name);
        ASSERT_NE(label, nullptr) << name;
        EXPECT_FALSE(label->text().isEmpty()) << name;
    }
    EXPECT_EQ(window->UpdateLink()->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_TRUE(window->UpdateLink()->text().endsWith("\r\n"));

    // Screenshots of each tab.
    const char* names[] = {"tab-servers.png", "tab-global-ping.png", "tab-help.png"};
    for (int tab = 0; tab < 3; ++tab) {
        window->Tabs()->setCurrentIndex(tab);
        // processEvents after switching lets the new page become visible before it is checked and
        // grabbed.
        QCoreApplication::processEvents();
        EXPECT_TRUE(window->Page(tab)->isVisible());
        EXPECT_TRUE(window->grab().save(ArtifactPath(names[tab])));
    }
}

}  // namespace
}  // namespace quillark
