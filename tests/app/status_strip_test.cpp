// The status strip under the list, with the real program behind the window.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>

#include "app/main_window.h"
#include "app_test_support.h"
#include "board/server_list_columns.h"
#include "program/program.h"
#include "support/region_service.h"

namespace quillark {
namespace {

using namespace std::chrono_literals;
using testing_support::RecordingLauncher;
using testing_support::SpinUntil;

TEST(StatusStrip, ShowsACatalogueFailureWithItsAddressAndTheButtonRetries) {
    testing::RegionService service(3, 0ms);
    service.SetCatalogueDown(true);
    RecordingLauncher launcher;
    Program program(service.MakeEndpoints());
    MainWindow window(program, program.Board(), launcher);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    StatusStrip* strip = window.Strip();
    ASSERT_TRUE(SpinUntil([&] { return strip->ShowsProblem(); }, 20000));
    const QString failure = strip->FullText();
    EXPECT_TRUE(failure.contains(QString::fromUtf8("无法下载服务器列表"))) << failure.toStdString();
    EXPECT_TRUE(failure.contains(QString::fromStdString(service.MakeEndpoints().catalogue)))
        << failure.toStdString();
    EXPECT_TRUE(strip->isVisible());
    EXPECT_TRUE(window.ListView()->geometry().bottom() < strip->geometry().top());

    // The service comes back: the button reads the catalogue again, then tests.
    service.SetCatalogueDown(false);
    QTest::mouseClick(window.TestButton(), Qt::LeftButton);
    ASSERT_TRUE(SpinUntil([&] { return window.ListModel()->rowCount() == 3; }, 20000));
    ASSERT_TRUE(SpinUntil([&] { return program.WaitUntilSettled(0ms); }, 30000));
    ASSERT_TRUE(SpinUntil(
        [&] { return !strip->ShowsProblem() || !program.Status().icmp_problem.empty(); }, 5000));
    if (program.Status().icmp_problem.empty()) {
        // The strip follows the program's status on its refresh tick.
        EXPECT_TRUE(SpinUntil([&] { return strip->FullText().isEmpty(); }, 5000))
            << strip->FullText().toStdString();
    }
}

// The window and the real program over a region service on loopback.
struct ProgramWindow {
    explicit ProgramWindow(const Endpoints& endpoints)
        : program(endpoints), window(program, program.Board(), launcher) {
        window.show();
    }
    // Passes still running would write to the board after it is gone.
    ~ProgramWindow() { Settle(); }
    bool Settle() {
        return SpinUntil([&] { return program.WaitUntilSettled(0ms); }, 30000);
    }

    RecordingLauncher launcher;
    Program program;  // outlives the window, which shows its board
    MainWindow window;
};

TEST(StatusStrip, AStatusServiceThatFailsInMidSessionIsNamedWithItsAddress) {
    testing::RegionService service(3, 0ms);
    ProgramWindow rig(service.MakeEndpoints());
    StatusStrip* strip = rig.window.Strip();
    ASSERT_TRUE(rig.Settle());
    ASSERT_TRUE(SpinUntil([&] { return rig.window.ListModel()->rowCount() == 3; }, 5000));
    EXPECT_FALSE(strip->FullText().contains(QString::fromUtf8("大区状态")))
        << strip->FullText().toStdString();

    // Stopped: the next pass says so, with the failing address and the hint.
    service.SetStatusDown(true);
    QTest::mouseClick(rig.window.TestButton(), Qt::LeftButton);
    ASSERT_TRUE(SpinUntil(
        [&] { return strip->FullText().contains(QString::fromUtf8("无法读取大区状态")); }, 20000))
        << strip->FullText().toStdString();
    const QString failure = strip->FullText();
    EXPECT_TRUE(strip->ShowsProblem());
    EXPECT_TRUE(failure.contains(QString::fromStdString(service.MakeEndpoints().status_script)))
        << failure.toStdString();
    EXPECT_TRUE(failure.contains(QString::fromUtf8("HTTP 503"))) << failure.toStdString();
    EXPECT_TRUE(failure.endsWith(QString::fromUtf8("点击“手动测速”重试")));
    // The hint stays in view however long the address: the shown text ends with it.
    EXPECT_TRUE(strip->text().endsWith(QString::fromUtf8("点击“手动测速”重试")))
        << strip->text().toStdString();
    EXPECT_LE(strip->fontMetrics().horizontalAdvance(strip->text()), strip->width());

    // Back again: the next pass clears it.
    service.SetStatusDown(false);
    ASSERT_TRUE(rig.Settle());
    QTest::mouseClick(rig.window.TestButton(), Qt::LeftButton);
    ASSERT_TRUE(SpinUntil(
        [&] { return !strip->FullText().contains(QString::fromUtf8("无法读取大区状态")); }, 20000))
        << strip->FullText().toStdString();
}

TEST(StatusStrip, ALocationServiceThatFailsIsNamedWithItsAddress) {
    testing::RegionService service(2, 0ms);
    service.SetLocationDown(true);
    ProgramWindow rig(service.MakeEndpoints());
    StatusStrip* strip = rig.window.Strip();
    ASSERT_TRUE(rig.Settle());
    ASSERT_TRUE(SpinUntil(
        [&] { return strip->FullText().contains(QString::fromUtf8("无法查询服务器位置")); }, 5000))
        << strip->FullText().toStdString();
    EXPECT_TRUE(
        strip->FullText().contains(QString::fromStdString(service.MakeEndpoints().location_prefix)))
        << strip->FullText().toStdString();
    // The button would not look the locations up again: no hint that it does.
    EXPECT_FALSE(strip->FullText().contains(QString::fromUtf8("手动测速")));
}

ProbeSettings ProbeBy(const std::string& probe) {
    ProbeSettings settings;
    const Result<void> set = settings.SetOption("--probe", probe);
    EXPECT_TRUE(set.Ok()) << set.Reason();
    return settings;
}

// Measured by TCP connect: the strip names the probe while a pass runs and,
// plainly, when it is done; the latency tooltip names it too.
TEST(StatusStrip, TheProbeInUseIsShownInTheStripAndTheLatencyTooltip) {
    testing::RegionService service(2, 0ms);
    RecordingLauncher launcher;
    // Nothing listens on port 9 of loopback: each connect is refused, an answer.
    Program program(service.MakeEndpoints(), RegionHistory::kDefaultCapacity, ProbeBy("tcp:9"));
    MainWindow window(program, program.Board(), launcher);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(SpinUntil([&] { return program.WaitUntilSettled(0ms); }, 30000));
    StatusStrip* strip = window.Strip();
    const QString idle = QString::fromUtf8("测速方式: TCP 9 端口");
    ASSERT_TRUE(SpinUntil([&] { return strip->FullText() == idle; }, 5000))
        << strip->FullText().toStdString();
    EXPECT_FALSE(strip->ShowsProblem());
    EXPECT_EQ(strip->text(), idle);  // as drawn, not elided

    const QModelIndex latency = window.ListModel()->index(0, server_list::kColumnLatency);
    EXPECT_TRUE(latency.data().toString().endsWith("ms"))
        << latency.data().toString().toStdString();
    const QString tooltip = latency.data(Qt::ToolTipRole).toString();
    EXPECT_TRUE(tooltip.startsWith(QString::fromUtf8("已发送 1  已收到 1")))
        << tooltip.toStdString();
    EXPECT_TRUE(tooltip.endsWith(QString::fromUtf8("\n测速方式 TCP 9 端口")))
        << tooltip.toStdString();
}

TEST(StatusStrip, WhatItSaysOfTheProbeByPhaseAndMethod) {
    QWidget parent;
    StatusStrip strip(&parent);
    const std::string tcp_said =
        "测速方式: TCP 443 端口 (自动选择: 没有发送 ICMP 回显请求的权限, 改用 TCP 连接测速)";
    const struct {
        ProgramStatus::Phase phase;
        ProbeMethod method;
        const char* in_use;
        std::string said;
        const char* shown;
    } cases[] = {
        {ProgramStatus::Phase::kRunningPass, ProbeMethod::kIcmpEcho, "ICMP", "",
         "正在测速… (ICMP)"},
        {ProgramStatus::Phase::kIdle, ProbeMethod::kIcmpEcho, "ICMP", "", ""},
        {ProgramStatus::Phase::kRunningPass, ProbeMethod::kTcpConnect, "TCP 443 端口", tcp_said,
         "正在测速… (TCP 443 端口)"},
        {ProgramStatus::Phase::kIdle, ProbeMethod::kTcpConnect, "TCP 443 端口", tcp_said,
         "测速方式: TCP 443 端口 (自动选择: 没有发送 ICMP 回显请求的权限, 改用 TCP 连接测速)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        ProgramStatus status;
        status.phase = c.phase;
        status.probe_method = c.method;
        status.probe_in_use = c.in_use;
        status.probe = c.said;
        strip.Show(status);
        EXPECT_EQ(strip.FullText(), QString::fromUtf8(c.shown));
        EXPECT_FALSE(strip.ShowsProblem());
    }
}

// A long address is shortened in its middle; the reason before it and the
// text after it stay whole.
TEST(StatusStrip, RegionsThatCouldNotBeMeasuredAreShownWithTheirReason) {
    QWidget parent;
    StatusStrip strip(&parent);
    const std::string reason = "1 个区无法测速 (共 4 个): 网通10区  域名不存在或没有 IPv4 地址";
    ProgramStatus status;
    status.phase = ProgramStatus::Phase::kIdle;
    status.measure_problem = reason;
    strip.Show(status);
    EXPECT_EQ(strip.FullText().toStdString(), reason);
    EXPECT_FALSE(strip.ShowsProblem());  // the other regions were measured
    status.nothing_measured = true;
    strip.Show(status);
    EXPECT_TRUE(strip.ShowsProblem());
}

TEST(StatusStrip, FittingShortensTheAddressFirst) {
    const QFontMetrics metrics{QFont()};
    const QString reason = QString::fromUtf8("无法下载服务器列表: 连接被拒绝");
    const QString address =
        "http://mirror.example/" + QString(200, 'a') + "/lol/box/gameserver.json";
    const QString text = reason + " (" + address + ")";
    const int width = metrics.horizontalAdvance(reason) + 200;
    const QString fitted = StatusStrip::FitText(text, metrics, width);
    EXPECT_LE(metrics.horizontalAdvance(fitted), width);
    EXPECT_TRUE(fitted.startsWith(reason + " (http://")) << fitted.toStdString();
    EXPECT_TRUE(fitted.contains("(http://mirror.example/")) << fitted.toStdString();
    EXPECT_TRUE(fitted.endsWith(")")) << fitted.toStdString();
    EXPECT_EQ(StatusStrip::FitText(reason, metrics, 1000), reason);
}

// The host and port say which service failed: the path gives way first, and
// they are cut only when even they alone do not fit.
TEST(StatusStrip, FittingKeepsTheHostAndPortWhileThePathCanGiveWay) {
    const QFontMetrics metrics{QFont()};
    const QString reason = QString::fromUtf8("无法读取大区状态: 连接被拒绝");
    const QString origin = "http://127.0.0.1:47613";
    const QString text =
        reason + " (" + origin + "/lol/box/" + QString(40, 'x') + "/gameserver.json)";
    const int fixed = metrics.horizontalAdvance(reason + " ()");
    const int origin_width = metrics.horizontalAdvance(origin);
    for (const int extra : {origin_width + 30, origin_width + 80, origin_width + 200}) {
        const int width = fixed + extra;
        const QString fitted = StatusStrip::FitText(text, metrics, width);
        EXPECT_LE(metrics.horizontalAdvance(fitted), width) << extra;
        EXPECT_TRUE(fitted.contains("(" + origin + "/")) << fitted.toStdString();
        EXPECT_TRUE(fitted.contains(QChar(0x2026))) << fitted.toStdString();
    }
    // Narrower than the origin: the origin too is shortened, the text fits.
    const int narrow = fixed + 60;
    EXPECT_LE(metrics.horizontalAdvance(StatusStrip::FitText(text, metrics, narrow)), narrow);
}

// Regions that could not be measured do not hide a pass in progress.
TEST(StatusStrip, APassInProgressShowsBesideRegionsThatCouldNotBeMeasured) {
    QWidget parent;
    StatusStrip strip(&parent);
    ProgramStatus status;
    status.phase = ProgramStatus::Phase::kRunningPass;
    status.probe_in_use = "ICMP";
    status.measure_problem = "2 个区无法测速 (共 5 个)";
    strip.Show(status);
    EXPECT_TRUE(strip.FullText().startsWith(QString::fromUtf8("正在测速… (ICMP)")))
        << strip.FullText().toStdString();
    EXPECT_TRUE(strip.FullText().contains(QString::fromUtf8("2 个区无法测速")));
    status.phase = ProgramStatus::Phase::kIdle;
    strip.Show(status);
    EXPECT_EQ(strip.FullText(), QString::fromUtf8("2 个区无法测速 (共 5 个)"));
}

TEST(StatusStrip, ARowCommandWithoutATerminalSaysHowToChooseOne) {
    RecordingLauncher launcher;
    launcher.programs = {"ping", "traceroute"};  // no terminal emulator
    RegionBoard board;
    MainWindow window(testing_support::SharedActions(), board, launcher);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    board.Reset({{"a", "", "hn1.lol.example", ""}});
    window.ListModel()->Refresh();
    window.ListView()->setCurrentIndex(window.ListView()->model()->index(0, 0));

    window.ContinuousPing();
    EXPECT_TRUE(launcher.started.empty());
    EXPECT_TRUE(window.Strip()->ShowsProblem());
    EXPECT_TRUE(window.Strip()->FullText().contains("TERMINAL"))
        << window.Strip()->FullText().toStdString();
    // It stays over the program's own status for a while.
    QTest::qWait(600);
    EXPECT_TRUE(window.Strip()->FullText().contains("TERMINAL"));
}

}  // namespace
}  // namespace quillark
