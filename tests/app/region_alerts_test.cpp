// Alerts about watched regions: which changes notify, with what text, and
// the status strip where the desktop has no tray.

#include "app/region_alerts.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTreeWidget>
#include <chrono>
#include <cstdlib>
#include <map>
#include <thread>
#include <vector>

#include "app/alert_log_window.h"
#include "app_test_support.h"
#include "history/session_history.h"

namespace quillark {
namespace {

using namespace std::chrono_literals;
using testing_support::SharedHistoryActions;

class RecordingNotifier : public AlertNotifier {
  public:
    void Notify(const QString& title, const QString& message, Kind kind) override {
        titles.append(title);
        messages.append(message);
        kinds.push_back(kind);
    }
    QStringList titles;
    QStringList messages;
    std::vector<Kind> kinds;
};

struct Echo {
    RowId row;
    int rtt_ms;  // -1: a loss
    const char* state;
};

// One test pass on a thread of its own, as the program runs them (each row's
// state shown, then its echo); then the changes it reported are delivered on
// this (the UI) thread.
void Pass(SessionHistory& history, const std::vector<Echo>& echoes) {
    static auto time = std::chrono::system_clock::now();
    time += 10s;
    std::thread pass([&] {
        history.PassStarted();
        for (const Echo& echo : echoes) {
            history.StateShown(echo.row, echo.state, time);
            history.Measured(echo.row, {time, echo.rtt_ms, echo.state});
        }
    });
    pass.join();
    QCoreApplication::sendPostedEvents();
}

class RegionAlertsTest : public ::testing::Test {
  protected:
    void SetUp() override { alerts->Listen(history); }
    QString Text(const char* utf8) { return QString::fromUtf8(utf8); }

    const RowId ionia = NextRowId();
    const RowId zaun = NextRowId();
    SessionHistory history;
    RecordingNotifier notifier;
    std::map<RowId, QString> names{{ionia, QString::fromUtf8("艾欧尼亚01区")},
                                   {zaun, QString::fromUtf8("祖安03区")}};
    std::unique_ptr<RegionAlerts> alerts =
        std::make_unique<RegionAlerts>(notifier, [this](RowId row) { return names.at(row); });
};

TEST_F(RegionAlertsTest, AWatchedRegionsChangesNotifyOnceEach) {
    alerts->SetWatched(ionia, true);
    const struct {
        std::vector<Echo> pass;
        QStringList notified;
    } passes[] = {
        // The first pass only sets the scene.
        {{{ionia, 30, "维护"}, {zaun, 30, "维护"}}, {}},
        {{{ionia, 31, "正常"}, {zaun, 31, "正常"}}, {Text("艾欧尼亚01区：大区状态 维护 → 正常")}},
        // Two lost echoes are not yet a stop; the third in a row is.
        {{{ionia, -1, "正常"}, {zaun, -1, "正常"}}, {}},
        {{{ionia, -1, "正常"}, {zaun, 33, "正常"}}, {}},
        {{{ionia, -1, "正常"}, {zaun, -1, "正常"}}, {Text("艾欧尼亚01区：服务器停止响应")}},
        {{{ionia, 33, "正常"}, {zaun, 34, "正常"}}, {Text("艾欧尼亚01区：服务器恢复响应")}},
        {{{ionia, 32, "正常"}, {zaun, 35, "拥挤"}}, {}},
    };
    for (size_t i = 0; i < std::size(passes); ++i) {
        notifier.messages.clear();
        Pass(history, passes[i].pass);
        EXPECT_EQ(notifier.messages, passes[i].notified) << "pass " << i;
    }
    EXPECT_EQ(notifier.titles, QStringList(3, Text("状态变化提醒")));

    alerts->SetWatched(ionia, false);
    notifier.messages.clear();
    Pass(history, {{ionia, 32, "维护"}});
    EXPECT_TRUE(notifier.messages.isEmpty());
}

TEST_F(RegionAlertsTest, AllRegionsCoversEveryRegion) {
    Pass(history, {{ionia, 30, "正常"}, {zaun, 30, "正常"}});
    alerts->SetAllRegions(true);
    for (int pass = 0; pass < 3; ++pass) {
        Pass(history, {{ionia, 30, "满载"}, {zaun, -1, "正常"}});
    }
    EXPECT_EQ(notifier.messages, (QStringList{Text("艾欧尼亚01区：大区状态 正常 → 满载"),
                                              Text("祖安03区：服务器停止响应")}));
    EXPECT_EQ(notifier.kinds, (std::vector<AlertNotifier::Kind>{AlertNotifier::Kind::kStateChange,
                                                                AlertNotifier::Kind::kAnswering}));
    // The log keeps them, region and change apart, for the user to read later.
    const auto& log = alerts->Log().Entries();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].region, Text("艾欧尼亚01区"));
    EXPECT_EQ(log[0].change, Text("大区状态 正常 → 满载"));
    EXPECT_EQ(log[1].change, Text("服务器停止响应"));

    alerts->SetAllRegions(false);
    notifier.messages.clear();
    Pass(history, {{ionia, 30, "正常"}, {zaun, 30, "正常"}});
    EXPECT_TRUE(notifier.messages.isEmpty());
}

TEST_F(RegionAlertsTest, ChangesAfterTheAlertsAreGoneAreDropped) {
    alerts->SetAllRegions(true);
    Pass(history, {{ionia, 30, "正常"}});
    alerts.reset();
    Pass(history, {{ionia, 30, "维护"}});  // the history still calls its listener
    EXPECT_TRUE(notifier.messages.isEmpty());
}

// The window over the shared history, shown.
class RegionAlertsWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    // The one region the tests watch, shown at once.
    RowId LoadOneRegion() {
        const RowId row = board.Reset({{"祖安03区 ", "", "", ""}}).front();
        window.ListModel()->Refresh();
        return row;
    }

    testing_support::RecordingLauncher launcher;
    RegionBoard board;
    MainWindow window{SharedHistoryActions(), board, launcher};
};

// Offscreen there is no tray: the alert goes to the status strip.
TEST_F(RegionAlertsWindow, WithoutATrayTheStatusStripShowsTheAlert) {
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        GTEST_SKIP() << "this desktop has a tray";
    }
    EXPECT_EQ(window.Tray(), nullptr);

    const RowId row = LoadOneRegion();
    QAbstractItemView* view = window.ListView();
    view->selectionModel()->select(view->model()->index(0, 0),
                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    window.ShowRowMenu();
    QAction* watch = window.RowMenu()->actions().last();
    window.RowMenu()->hide();
    ASSERT_EQ(watch->text(), QString::fromUtf8("状态变化提醒"));
    ASSERT_TRUE(watch->isCheckable());
    EXPECT_FALSE(watch->isChecked());
    watch->trigger();
    EXPECT_TRUE(window.Alerts().IsWatched(row));
    window.ShowRowMenu();  // the item shows the region's choice
    window.RowMenu()->hide();
    EXPECT_TRUE(watch->isChecked());

    SessionHistory& history = SharedHistoryActions().history;
    Pass(history, {{row, 30, "正常"}});
    EXPECT_FALSE(window.Strip()->FullText().contains(QString::fromUtf8("祖安03区")));
    Pass(history, {{row, 30, "维护"}});
    EXPECT_EQ(window.Strip()->FullText(),
              QString::fromUtf8("状态变化提醒：祖安03区：大区状态 正常 → 维护"));
}

// A watched region changes state and stops answering in one pass: the strip
// shows both, one after the other; the state change as soon as the row shows
// it, before the echo has ended.
TEST_F(RegionAlertsWindow, TwoChangesAtOnceBothReachTheStrip) {
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        GTEST_SKIP() << "this desktop has a tray";
    }
    const RowId row = board.Reset({{"诺克萨斯04区 ", "", "", ""}}).front();
    window.ListModel()->Refresh();
    window.Alerts().SetWatched(row, true);
    SessionHistory& history = SharedHistoryActions().history;
    Pass(history, {{row, 30, "正常"}});
    Pass(history, {{row, -1, "正常"}});  // two losses: no alert yet
    Pass(history, {{row, -1, "正常"}});
    StatusStrip* strip = window.Strip();
    strip->SetNoticeMilliseconds(2000);
    const QString state_change =
        QString::fromUtf8("状态变化提醒：诺克萨斯04区：大区状态 正常 → 维护");
    const QString stopped = QString::fromUtf8("状态变化提醒：诺克萨斯04区：服务器停止响应");

    // The pass shows the new state; its echo has not ended yet.
    const auto time = std::chrono::system_clock::now();
    history.StateShown(row, "维护", time);
    ASSERT_TRUE(testing_support::SpinUntil([&] { return strip->FullText() == state_change; }, 5000))
        << strip->FullText().toStdString();
    // The echo is lost, the third in a row: that notice waits for its turn
    // and is counted meanwhile.
    history.Measured(row, {time, -1, "维护"});
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(strip->FullText().startsWith(state_change)) << strip->FullText().toStdString();
    EXPECT_EQ(strip->WaitingNotices(), 1);
    ASSERT_TRUE(testing_support::SpinUntil([&] { return strip->FullText() == stopped; }, 5000))
        << strip->FullText().toStdString();
    ASSERT_TRUE(testing_support::SpinUntil([&] { return !strip->ShowsProblem(); }, 5000));
    strip->SetNoticeMilliseconds(StatusStrip::kNoticeMilliseconds);
    window.Alerts().SetWatched(row, false);
}

// The alert log, opened from a click on the strip: each alert with its
// region and change, newest first, following the alerts while open.
TEST_F(RegionAlertsWindow, AClickOnTheStripOpensTheAlertLog) {
    const RowId row = board.Reset({{"皮尔特沃夫05区 ", "", "", ""}}).front();
    window.ListModel()->Refresh();
    window.Alerts().SetWatched(row, true);
    SessionHistory& history = SharedHistoryActions().history;
    Pass(history, {{row, 30, "正常"}});
    Pass(history, {{row, 30, "维护"}});
    QTest::mouseClick(window.Strip(), Qt::LeftButton);
    AlertLogWindow* log = window.AlertLogWindowOrNull();
    ASSERT_NE(log, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(log));
    QTreeWidget* list = log->List();
    ASSERT_GE(list->topLevelItemCount(), 1);
    EXPECT_EQ(list->topLevelItem(0)->text(1), QString::fromUtf8("皮尔特沃夫05区"));
    EXPECT_EQ(list->topLevelItem(0)->text(2), QString::fromUtf8("大区状态 正常 → 维护"));
    const int before = list->topLevelItemCount();
    Pass(history, {{row, 30, "拥挤"}});
    ASSERT_EQ(list->topLevelItemCount(), before + 1);
    EXPECT_EQ(list->topLevelItem(0)->text(2), QString::fromUtf8("大区状态 维护 → 拥挤"));
    EXPECT_TRUE(
        QDateTime::fromString(list->topLevelItem(0)->text(0), "yyyy-MM-dd HH:mm:ss").isValid());
    log->close();
    window.Alerts().SetWatched(row, false);
}

// The text of a visible tray message (the tray's own balloon on X11), or "".
QString ShownTrayMessage() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible() && QString(widget->metaObject()->className()) == "QBalloonTip") {
            QStringList texts;
            for (const QLabel* label : widget->findChildren<QLabel*>()) {
                texts << label->text();
            }
            return texts.join('\n');
        }
    }
    return {};
}

// Where a tray exists (ctest tray_alerts runs this under Xvfb with a window
// manager and a tray), "all regions" is in its menu and an alert is its message.
TEST_F(RegionAlertsWindow, WithATrayTheAlertIsATrayMessage) {
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        ASSERT_EQ(std::getenv("QUILLARK_TEST_NEEDS_TRAY"), nullptr) << "the session has no tray";
        GTEST_SKIP() << "no system tray here (ctest tray_alerts provides one)";
    }
    ASSERT_NE(window.Tray(), nullptr);
    EXPECT_TRUE(window.Tray()->isVisible());
    QAction* all_regions = window.Tray()->contextMenu()->actions().value(0);
    ASSERT_NE(all_regions, nullptr);
    EXPECT_EQ(all_regions->text(), QString::fromUtf8("所有大区"));
    all_regions->trigger();

    const RowId row = LoadOneRegion();
    SessionHistory& history = SharedHistoryActions().history;
    Pass(history, {{row, 30, "正常"}});
    for (int pass = 0; pass < 3; ++pass) {
        Pass(history, {{row, -1, "正常"}});
    }
    ASSERT_TRUE(testing_support::SpinUntil([] { return !ShownTrayMessage().isEmpty(); }, 10000));
    EXPECT_TRUE(ShownTrayMessage().contains(QString::fromUtf8("祖安03区：服务器停止响应")))
        << ShownTrayMessage().toStdString();
    EXPECT_TRUE(ShownTrayMessage().contains(QString::fromUtf8("状态变化提醒")));
    EXPECT_FALSE(window.Strip()->FullText().contains(QString::fromUtf8("祖安03区")));

    // A state change and an answer again in one pass: the message shows both.
    Pass(history, {{row, 30, "维护"}});
    ASSERT_TRUE(testing_support::SpinUntil(
        [] { return ShownTrayMessage().contains(QString::fromUtf8("服务器恢复响应")); }, 10000))
        << ShownTrayMessage().toStdString();
    EXPECT_TRUE(ShownTrayMessage().contains(QString::fromUtf8("祖安03区：大区状态 正常 → 维护")))
        << ShownTrayMessage().toStdString();
    all_regions->trigger();  // off again for the tests that follow

    // The rest of the tray's menu: the alert log, show or hide, quit; a click
    // on the icon hides the window and shows it again.
    QStringList items;
    for (const QAction* action : window.Tray()->contextMenu()->actions()) {
        items << (action->isSeparator() ? QString("-") : action->text());
    }
    EXPECT_EQ(items,
              (QStringList{QString::fromUtf8("所有大区"), QString::fromUtf8("提醒记录..."), "-",
                           QString::fromUtf8("显示/隐藏窗口"), QString::fromUtf8("退出")}));
    window.Tray()->contextMenu()->actions().value(1)->trigger();
    ASSERT_NE(window.AlertLogWindowOrNull(), nullptr);
    EXPECT_TRUE(window.AlertLogWindowOrNull()->isVisible());
    window.AlertLogWindowOrNull()->close();
    emit window.Tray()->activated(QSystemTrayIcon::Trigger);
    EXPECT_FALSE(window.isVisible());
    emit window.Tray()->activated(QSystemTrayIcon::Trigger);
    EXPECT_TRUE(window.isVisible());
    window.Tray()->contextMenu()->actions().value(3)->trigger();
    EXPECT_FALSE(window.isVisible());
    window.Tray()->contextMenu()->actions().value(3)->trigger();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
}

}  // namespace
}  // namespace quillark
