// The session history in the window: the latency tooltip, the history
// window's chart and statistics, the CSV export and the row menu's item.

#include "app/history_window.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QChartView>
#include <QFile>
#include <QHelpEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineSeries>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScatterSeries>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>
#include <chrono>
#include <vector>

#include "app/history_csv.h"
#include "app/history_text.h"
#include "app/server_list_model.h"
#include "app_test_support.h"
#include "board/server_list_columns.h"
#include "history/session_history.h"
#include "support/child_run.h"

namespace quillark {
namespace {

using namespace std::chrono_literals;
using testing_support::ArtifactPath;
using testing_support::SharedHistoryActions;
using testing_support::SpinUntil;

// 2024-05-01 12:00:00 UTC, plus `ms`.
std::chrono::system_clock::time_point At(std::chrono::milliseconds ms) {
    // Sample times are fixed rather than read from the clock, so the CSV and chart expectations
    // below can spell them out exactly.
    return std::chrono::system_clock::time_point(1714564800s) + ms;
}

// The chart's x values are milliseconds since the epoch as qreal; the chart tests compare series
// points against this conversion.
qreal ChartTime(std::chrono::system_clock::time_point time) {
    return static_cast<qreal>(
        std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count());
}

// One sample per entry, ten seconds apart, all with the same state; entry 2, for example, falls at
// At(20s), and an rtt of -1 stands for a lost echo.
std::vector<LatencySample> Samples(const std::vector<int>& rtts, const std::string& state) {
    std::vector<LatencySample> samples;
    for (size_t i = 0; i < rtts.size(); ++i) {
        samples.push_back({At(std::chrono::seconds(10 * i)), rtts[i], state});
    }
    return samples;
}

TEST(LatencyTooltip, ShowsTheRegionsSessionStatistics) {
    struct Case {
        const char* name;
        std::vector<int> rtts;  // -1: a loss
        const char* tooltip;    // empty: none
    } cases[] = {
        {"no sample yet", {}, ""},
        {"a loss among answers",
         {30, -1, 46, 62},
         // Jitter: 16 / 16, then 1 + (16 - 1) / 16.
         "已发送 4  已收到 3  丢包 25.0%\n最近/最小/平均/最大 62/30/46.0/62 ms\n抖动 1.9 ms"},
        {"the last echo lost",
         {20, 36, -1},
         "已发送 3  已收到 2  丢包 33.3%\n最近/最小/平均/最大 —/20/28.0/36 ms\n抖动 1.0 ms"},
        {"one answer",
         {17},
         "已发送 1  已收到 1  丢包 0.0%\n最近/最小/平均/最大 17/17/17.0/17 ms\n抖动 —"},
        {"nothing answered",
         {-1, -1},
         "已发送 2  已收到 0  丢包 100.0%\n最近/最小/平均/最大 —/—/—/—\n抖动 —"},
    };
    // Each case gets a fresh history, board and model, so statistics never carry over between
    // cases.
    for (const Case& test : cases) {
        SessionHistory history;
        RegionBoard board;
        ServerListModel model(board);
        model.SetHistory(&history);
        const RowId row = board.Reset({{"艾欧尼亚01区", "", "", ""}}).front();
        // The board's own echo result is 36 ms in every case, yet the expected tooltips follow
        // only the history: with nothing answered the latest is a dash, not 36.
        board.SetEchoResult(row, std::chrono::milliseconds(36));
        // Refresh makes the model show the row just added to the board before its cells are read.
        model.Refresh();
        for (const LatencySample& sample : Samples(test.rtts, "正常")) {
            history.Measured(row, sample);
        }
        const QModelIndex latency = model.index(0, server_list::kColumnLatency);
        // Worked through the third case: answers of 20 and 36 give mean 28.0, one loss in three
        // gives 33.3%, and the single difference of 16 gives jitter 16 / 16 = 1.0. In the empty
        // case the tooltip is null, which converts to the empty string expected.
        EXPECT_EQ(latency.data(Qt::ToolTipRole).toString(), QString::fromUtf8(test.tooltip))
            << test.name;
        // The statistics belong to the latency cell only.
        EXPECT_TRUE(model.index(0, server_list::kColumnHost).data(Qt::ToolTipRole).isNull())
            << test.name;
    }
}

TEST(HistoryCsv, WritesOneLinePerSampleWithAHeader) {
    const std::vector<LatencySample> samples = {
        {At(0ms), 32, "正常"},
        {At(5250ms), -1, "维护"},
        {At(10s), 40, "未知状态"},
        {At(15s), 7, "满载,\"x\""},  // a label that needs quoting
    };
    // The file starts with a UTF-8 byte order mark; times are UTC with milliseconds (5250 ms gives
    // .250), a loss leaves rtt_ms empty, and a label holding a comma and quotes is wrapped in
    // quotes with each inner quote doubled.
    const QByteArray expected =
        "\xEF\xBB\xBFtime,rtt_ms,state\n"
        "2024-05-01T12:00:00.000Z,32,正常\n"
        "2024-05-01T12:00:05.250Z,,维护\n"
        "2024-05-01T12:00:10.000Z,40,未知状态\n"
        "2024-05-01T12:00:15.000Z,7,\"满载,\"\"x\"\"\"\n";
    EXPECT_EQ(SamplesCsv(samples), expected);

    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath("history.csv");
    // Writing to disk must give the very bytes SamplesCsv returns.
    const Result<void> saved = WriteSamplesCsv(path, samples);
    ASSERT_TRUE(saved.Ok()) << saved.Reason();
    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), expected);
    // A folder that does not exist: nothing written, and a reason.
    const Result<void> refused = WriteSamplesCsv(folder.filePath("missing/history.csv"), samples);
    ASSERT_FALSE(refused.Ok());
    EXPECT_FALSE(refused.Reason().empty());
}

// Labels that a spreadsheet could read as formulas, plus ones with commas, newlines and non-ASCII
// text, are written and then read back by a separate CSV parser.
TEST(HistoryCsv, HostileLabelsReadBackAsTextThroughACsvReader) {
    const char* labels[] = {
        "=cmd|\" /C calc\"!A0",
        "+1+1",
        "-2+3",
        "@SUM(A1:A2)",
        "\t=1",
        "\r=1",
        "正常",
        "a,b\nc",
        "x=1",
    };
    std::vector<LatencySample> samples;
    for (const char* label : labels) {
        // samples.size() is the index about to be filled, so even entries answer in 12 ms and odd
        // ones are losses; the rtt check further down relies on the same parity.
        samples.push_back({At(0ms), samples.size() % 2 == 0 ? 12 : -1, label});
    }
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath("hostile.csv");
    const Result<void> written = WriteSamplesCsv(path, samples);
    ASSERT_TRUE(written.Ok()) << written.Reason();

    // Python's csv module, as a spreadsheet's import would split the file;
    // utf-8-sig insists on the byte order mark being there.
    const testing::ChildResult reader = testing::RunChild(
        {"/usr/bin/python3", "-c",
         "import csv, json, sys\n"
         "raw = open(sys.argv[1], 'rb').read()\n"
         "assert raw.startswith(b'\\xef\\xbb\\xbf'), 'no BOM'\n"
         "rows = list(csv.reader(open(sys.argv[1], encoding='utf-8-sig', newline='')))\n"
         "print(json.dumps(rows))\n",
         path.toStdString()});
    // Needs python3 at that path; a non-zero exit, such as a failed byte order mark assertion,
    // fails here with the script's error output.
    ASSERT_EQ(reader.exit_code, 0) << reader.errors;
    const QJsonArray rows =
        QJsonDocument::fromJson(QByteArray::fromStdString(reader.output)).array();
    // One header row plus one row per label: the label holding a newline must stay inside one
    // quoted field rather than start a new row.
    ASSERT_EQ(rows.size(), static_cast<qsizetype>(std::size(labels) + 1));
    EXPECT_EQ(rows[0].toArray().toVariantList(), QVariantList({"time", "rtt_ms", "state"}));
    for (size_t i = 0; i < std::size(labels); ++i) {
        const QJsonArray row = rows[static_cast<qsizetype>(i + 1)].toArray();
        const std::string label = labels[i];
        // A label starting with =, +, -, @, a tab or a carriage return is expected back with a
        // leading apostrophe so it reads as text; others, such as x=1, come back unchanged.
        const bool formula_like = std::string("=+-@\t\r").find(label[0]) != std::string::npos;
        EXPECT_EQ(row[2].toString().toStdString(), (formula_like ? "'" : "") + label) << label;
        EXPECT_EQ(row[1].toString(), i % 2 == 0 ? "12" : "") << label;  // a loss is empty
    }
}

// A region under maintenance that opens and then gets crowded, losing a few
// echoes on the way.
struct RegionSession {
    std::vector<LatencySample> samples;

    // Twelve samples per state, 36 in all, spaced ten seconds by overall index; the -1 entries at
    // indices 5, 15, 16 and 27 are the 4 losses the chart test counts, and the highest answer is
    // 63.
    RegionSession() {
        const struct {
            const char* state;
            std::vector<int> rtts;
        } runs[] = {
            {"维护", {31, 33, 30, 35, 32, -1, 34, 31, 36, 33, 30, 32}},
            {"正常", {38, 41, 37, -1, -1, 40, 44, 39, 42, 38, 45, 41}},
            {"拥挤", {52, 58, 61, -1, 55, 63, 57, 60, 54, 59, 62, 56}},
        };
        for (const auto& run : runs) {
            for (const int rtt : run.rtts) {
                const auto time = At(std::chrono::seconds(10 * samples.size()));
                samples.push_back({time, rtt, run.state});
            }
        }
    }
};

// answers and loss_times are built from the same samples fed to the history, as the points the
// chart is expected to show.
TEST(HistoryWindowChart, ShowsAnswersLossesChangesAndStatistics) {
    SessionHistory history;
    const RowId row = NextRowId();
    const RegionSession session;
    QList<QPointF> answers;
    QList<qreal> loss_times;
    for (const LatencySample& sample : session.samples) {
        history.Measured(row, sample);
        if (sample.Answered()) {
            answers.append({ChartTime(sample.time), static_cast<qreal>(sample.rtt_ms)});
        } else {
            loss_times.append(ChartTime(sample.time));
        }
    }

    HistoryWindow window(history, row, QString::fromUtf8("艾欧尼亚01区"));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(window.windowTitle(), QString::fromUtf8("延迟历史 - 艾欧尼亚01区"));

    // Answers are plotted at their time and rtt, in the order they were measured.
    EXPECT_EQ(window.RttSeries()->points(), answers);
    QList<qreal> shown_losses;
    for (const QPointF& loss : window.LossSeries()->points()) {
        shown_losses.append(loss.x());
        EXPECT_EQ(loss.y(), 0);  // along the bottom
    }
    EXPECT_EQ(shown_losses, loss_times);

    // The two changes of the advertised state, where they happened, over the answers.
    const QList<QPointF> changes = window.ChangeSeries()->points();
    ASSERT_EQ(changes.size(), 2);
    // Each change marker sits at the first sample of the new state: index 12 starts the second run
    // and index 24 the third.
    EXPECT_EQ(changes[0].x(), ChartTime(session.samples[12].time));
    EXPECT_EQ(changes[1].x(), ChartTime(session.samples[24].time));
    // Markers sit higher than 63, the largest rtt in the session.
    EXPECT_GT(changes[0].y(), 63);
    EXPECT_EQ(window.ChangeLabels(),
              (QStringList{QString::fromUtf8("正常"), QString::fromUtf8("拥挤")}));

    // 36 sent, 4 lost.
    EXPECT_TRUE(window.StatisticsText().startsWith(
        QString::fromUtf8("已发送 36  已收到 32  丢包 11.1%\n最近/最小/平均/最大 56/30/")));
    // The statistics end with the state of the latest sample.
    EXPECT_TRUE(window.StatisticsText().endsWith(QString::fromUtf8("\n当前状态 拥挤")));
    EXPECT_TRUE(window.ExportButton()->isEnabled());
    EXPECT_EQ(window.ExportButton()->text(), QString::fromUtf8("导出 CSV..."));
    // The screenshot goes to the artifact folder; only whether saving worked is checked.
    EXPECT_TRUE(window.grab().save(ArtifactPath("history-window.png")));

    // A pass that ends while the window is open shows up.
    history.Measured(row, {At(360s), 47, "拥挤"});
    ASSERT_TRUE(SpinUntil([&] { return window.RttSeries()->count() == answers.size() + 1; }));
    EXPECT_EQ(window.RttSeries()->points().back(), QPointF(ChartTime(At(360s)), 47));
    // One more answered sample: 37 sent, 33 received.
    EXPECT_TRUE(window.StatisticsText().startsWith(QString::fromUtf8("已发送 37  已收到 33")));
}

class HistoryMenuTest : public ::testing::Test {
  protected:
    // Uses the shared actions that carry a SessionHistory, so the window finds a history and its
    // rows get tooltips and the history item. That history lives across tests and keeps every
    // sample; the tests rely on each board Reset giving row ids with no earlier samples.
    void SetUp() override {
        window = std::make_unique<MainWindow>(SharedHistoryActions(), board, launcher);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        const struct {
            const char *name, *host, *address;
            int latency_ms;
            const char* state;
        } rows[] = {{"艾欧尼亚01区 ", "hn1.lol.example", "101.226.76.10", 56, "拥挤"},
                    {"祖安03区 ", "hn3.lol.example", "14.17.32.211", 41, "正常"}};
        std::vector<RegionBoard::Entry> entries;
        for (const auto& cells : rows) {
            entries.push_back({cells.name, "", cells.host, ""});
        }
        // The region names end in a space, yet the titles looked up below do not, so the expected
        // titles carry the names without it.
        const std::vector<RowId> ids = board.Reset(entries);
        for (size_t i = 0; i < ids.size(); ++i) {
            board.SetAddress(ids[i], rows[i].address);
            board.SetState(ids[i], rows[i].state);
            board.SetEchoResult(ids[i], std::chrono::milliseconds(rows[i].latency_ms));
            // One answered sample per row at time 0, so each latency tooltip starts with one sent.
            SharedHistoryActions().history.Measured(ids[i], {At(0s), 30, "正常"});
        }
        // Refresh after all board changes so the list shows the rows with their addresses, states
        // and latencies.
        window->ListModel()->Refresh();
    }
    void Select(int position) {
        QAbstractItemView* view = window->ListView();
        view->selectionModel()->select(
            view->model()->index(position, 0),
            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    // Opening the menu builds its items for the current selection; hiding it at once keeps no
    // popup open, and the items stay reachable through actions(). Returns nullptr when no item has
    // that text.
    QAction* MenuItem(const char* text) {
        window->ShowRowMenu();
        window->RowMenu()->hide();
        for (QAction* action : window->RowMenu()->actions()) {
            if (action->text() == QString::fromUtf8(text)) {
                return action;
            }
        }
        return nullptr;
    }
    // The open history window of a region, found as the user finds it: by
    // its title; none once it is closed (it deletes itself).
    HistoryWindow* HistoryWindowOf(const char* server) {
        const QString title = QString::fromUtf8("延迟历史 - ") + QString::fromUtf8(server);
        // findChildren finds the history windows because the main window is their parent.
        for (HistoryWindow* history : window->findChildren<HistoryWindow*>()) {
            if (history->windowTitle() == title) {
                return history;
            }
        }
        return nullptr;
    }
    // Maps a list position to the row id the board gave it.
    RowId RowAt(int position) { return window->ListModel()->IdAt(position); }

    testing_support::RecordingLauncher launcher;
    RegionBoard board;
    std::unique_ptr<MainWindow> window;
};

TEST_F(HistoryMenuTest, OpensOneHistoryWindowPerRegion) {
    // The program's history reaches the tooltips once the window is shown.
    EXPECT_TRUE(window->ListView()
                    ->model()
                    ->index(0, server_list::kColumnLatency)
                    .data(Qt::ToolTipRole)
                    .toString()
                    .startsWith(QString::fromUtf8("已发送 1")));

    Select(0);
    QAction* item = MenuItem("延迟历史...");
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(item->isEnabled());
    item->trigger();
    HistoryWindow* first = HistoryWindowOf("艾欧尼亚01区");
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->windowTitle(), QString::fromUtf8("延迟历史 - 艾欧尼亚01区"));
    // Asked again: the same window.
    first->hide();
    MenuItem("延迟历史...")->trigger();
    EXPECT_EQ(HistoryWindowOf("艾欧尼亚01区"), first);
    EXPECT_TRUE(first->isVisible());

    Select(1);
    MenuItem("延迟历史...")->trigger();
    HistoryWindow* second = HistoryWindowOf("祖安03区");
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_EQ(second->windowTitle(), QString::fromUtf8("延迟历史 - 祖安03区"));
    // One window per region: two regions, two children.
    EXPECT_EQ(window->findChildren<HistoryWindow*>().size(), 2);

    // A closed window goes; asking again opens a new one.
    first->close();
    // close() leaves the deletion queued; flushing deferred deletes here makes the window gone
    // before the lookup.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(HistoryWindowOf("艾欧尼亚01区"), nullptr);
    Select(0);
    MenuItem("延迟历史...")->trigger();
    EXPECT_NE(HistoryWindowOf("艾欧尼亚01区"), nullptr);

    // Without a selected row there is nothing to show.
    window->ListView()->clearSelection();
    // With no selection the item is still listed but disabled, so MenuItem returns it and the
    // isEnabled call is reached.
    EXPECT_FALSE(MenuItem("延迟历史...")->isEnabled());
}

TEST_F(HistoryMenuTest, HoveringTheLatencyCellShowsTheStatistics) {
    // The row got one sample in SetUp; the 36 of RegionSession bring it to 37 sent and 33
    // received.
    const RowId ionia = RowAt(0);
    for (const LatencySample& sample : RegionSession().samples) {
        SharedHistoryActions().history.Measured(ionia, sample);
    }
    ServerListView* view = window->ListView();
    const QRect cell = view->visualRect(view->model()->index(0, server_list::kColumnLatency));
    // A ToolTip help event sent straight to the viewport at the cell's centre asks the view for
    // its tooltip as a hover would, without moving the real cursor.
    QHelpEvent hover(QEvent::ToolTip, cell.center(), view->viewport()->mapToGlobal(cell.center()));
    QCoreApplication::sendEvent(view->viewport(), &hover);

    QLabel* tip = nullptr;
    // Qt shows tooltips in a top-level label of class QTipLabel; the visible one is the tooltip
    // just raised.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->inherits("QTipLabel") && widget->isVisible()) {
            tip = qobject_cast<QLabel*>(widget);
        }
    }
    ASSERT_NE(tip, nullptr);
    // The tooltip must read exactly what LatencyStatisticsText makes from the history's statistics
    // for that row.
    EXPECT_EQ(tip->text(),
              LatencyStatisticsText(*SharedHistoryActions().history.Statistics(ionia)));
    EXPECT_TRUE(tip->text().startsWith(QString::fromUtf8("已发送 37  已收到 33")));

    // The tooltip is its own top-level window, so the window grab lacks it; it is painted in at
    // its position mapped into the window.
    QPixmap shot = window->grab();
    QPainter painter(&shot);
    painter.drawPixmap(window->mapFromGlobal(tip->pos()), tip->grab());
    painter.end();
    EXPECT_TRUE(shot.save(ArtifactPath("latency-tooltip.png")));
    // Hides the tooltip so it does not linger into later tests.
    QToolTip::hideText();
}

}  // namespace
}  // namespace quillark
