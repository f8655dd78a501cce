// The window over the whole program: the rows and colours of a crafted
// catalogue after loading, and overlapping passes from the timer and the
// button, with real HTTP to the fixture server and real echoes.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPushButton>
#include <atomic>
#include <optional>

#include "app/app_test_support.h"
#include "app/main_window.h"
#include "app/server_list_view.h"
#include "board/server_list_columns.h"
#include "child_process.h"
#include "platform/net/system_network_probe.h"
#include "platform/sys/process_launcher.h"
#include "platform/text/text_codec.h"
#include "program/program.h"
#include "support/endpoints_at.h"
#include "support/silent_listener.h"
#include "support/thread_count.h"

namespace quillark {
namespace {

using namespace std::chrono_literals;
using namespace server_list;
using testing_support::PixelsNear;

// Starts nothing: row commands are not under test here.
class NoLauncher : public ProcessLauncher {
  public:
    bool Start(const std::vector<std::string>&) override { return true; }
    std::string FindProgram(const std::string&) const override { return {}; }
    std::string GetEnvironment(const std::string&) const override { return {}; }
};

// Counts the passes the button and the timer start.
class CountingActions : public ApplicationActions {
  public:
    ApplicationActions* target = nullptr;
    std::atomic<int> passes{0};
    void LoadServerList() override { target->LoadServerList(); }
    void StartTestPass() override {
        ++passes;
        target->StartTestPass();
    }
};

// One window and its program over the e2e sample data, shared by the tests
// that need a settled list. The server is destroyed (and stopped) at exit;
// the window and the program are not.
testing::FixtureServer& SharedServer() {
    static testing::FixtureServer server(QUILLARK_TEST_DATA "/e2e");
    return server;
}

struct Rig {
    testing::FixtureServer& server = SharedServer();
    CountingActions actions;
    NoLauncher launcher;
    MainWindow* window = nullptr;
    Program* program = nullptr;

    Rig() {
        if (server.BaseUrl().empty()) {
            return;
        }
        program = new Program(testing::EndpointsAt(server.BaseUrl()));
        actions.target = program;
        window = new MainWindow(actions, program->Board(), launcher);
        window->show();
    }
    // Waits for the program to settle and the list to show where it ended.
    bool Settle(std::chrono::milliseconds timeout = 30s) {
        const bool settled = testing_support::SpinUntil(
            [this] { return program->WaitUntilSettled(0ms); }, static_cast<int>(timeout.count()));
        window->ListModel()->Refresh();
        return settled;
    }
    std::string Cell(int position, int column) {
        return window->ListModel()->index(position, column).data().toString().toStdString();
    }
    StatePicture Picture(int position) {
        return PictureOf(*window->ListModel()->RegionAt(position));
    }
};

Rig& SharedRig() {
    static Rig* rig = new Rig;
    return *rig;
}

class WindowEndToEnd : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!SystemNetworkProbe::CanSendEchoes()) {
            GTEST_SKIP()
                << "no ICMP echoes for this process (run as root or widen ping_group_range)";
        }
        ASSERT_NE(SharedRig().window, nullptr) << "fixture server did not start";
    }
};

TEST_F(WindowEndToEnd, ShowsTheRowsAndColoursOfTheHeadlessTable) {
    Rig& rig = SharedRig();
    ASSERT_TRUE(rig.Settle());
    ASSERT_EQ(rig.window->ListModel()->rowCount(), 4);
    const char* names[] = {"电信01区 ", "电信02区 ", "电信19区 ", "网通10区 "};
    const char* states[] = {"正常", "拥挤", "停机", "满载"};
    const StatePicture pictures[] = {StatePicture::kAnswered, StatePicture::kAnswered,
                                     StatePicture::kAnswered, StatePicture::kNoAnswer};
    for (int row = 0; row < 4; ++row) {
        EXPECT_EQ(rig.Cell(row, kColumnName), names[row]);
        EXPECT_EQ(rig.Cell(row, kColumnStatus), states[row]);
        EXPECT_EQ(rig.Picture(row), pictures[row]);
    }
    EXPECT_EQ(rig.Cell(0, kColumnLocation), "中国华东 - 浙江省杭州市西湖区电信");
    EXPECT_EQ(rig.Cell(3, kColumnLatency), "...");

    // The colours as painted: orange on row 1, red on row 3, none of them on row 0.
    ServerListView* view = rig.window->ListView();
    rig.window->TestButton()->setFocus();
    QCoreApplication::processEvents();
    const QImage image = view->viewport()->grab().toImage();
    auto row_rect = [&](int row) {
        const QRect cell = view->visualRect(view->model()->index(row, 0));
        return QRect(0, cell.top(), view->viewport()->width(), cell.height());
    };
    const QColor orange(255, 128, 0), red(255, 0, 0);
    EXPECT_GT(PixelsNear(image, row_rect(1), orange), 20);
    EXPECT_GT(PixelsNear(image, row_rect(3), red), 20);
    EXPECT_EQ(PixelsNear(image, row_rect(0), orange) + PixelsNear(image, row_rect(0), red), 0);
}

TEST_F(WindowEndToEnd, OverlappingPassesFromTimerAndButtonEndWithCompleteRows) {
    Rig& rig = SharedRig();
    ASSERT_TRUE(rig.Settle());
    QComboBox* combo = rig.window->IntervalCombo();
    const int five_seconds = combo->findData(5);
    ASSERT_GE(five_seconds, 0);
    // Chosen as a user chooses it, from the box's list.
    testing_support::ChooseInComboBox(combo, five_seconds);
    ASSERT_TRUE(rig.window->Timer().IsRunning());

    // Button clicks between timer ticks, until the timer has started passes of
    // its own among them.
    const int before = rig.actions.passes;
    int clicks = 0;
    while (rig.actions.passes - before - clicks < 3) {
        rig.window->TestButton()->click();
        ++clicks;
        testing_support::SpinUntil([] { return false; }, 700);
        ASSERT_LT(clicks, 200) << "the timer started no passes";
    }
    testing_support::ChooseInComboBox(combo, 0);  // manual: the timer stops
    EXPECT_FALSE(rig.window->Timer().IsRunning());
    ASSERT_TRUE(rig.Settle(30s));

    ASSERT_EQ(rig.window->ListModel()->rowCount(), 4);
    for (int row = 0; row < 4; ++row) {
        const std::string latency = rig.Cell(row, kColumnLatency);
        const bool complete =
            latency == "..." ||
            (latency.size() > 2 && latency.compare(latency.size() - 2, 2, "ms") == 0);
        EXPECT_TRUE(complete) << latency;
        EXPECT_FALSE(rig.Cell(row, kColumnStatus).empty());
        EXPECT_NE(rig.Picture(row), StatePicture::kNotMeasured);
    }
}

TEST(WindowClose, AtAnyMomentOfTheRunEndsWithinASecondWithEveryThreadJoined) {
    testing::FixtureServer& server = SharedServer();
    ASSERT_FALSE(server.BaseUrl().empty());
    const Endpoints answering = testing::EndpointsAt(server.BaseUrl());
    struct Moment {
        const char* name;
        std::string Endpoints::*silent;  // the service that holds the run; none: all answer
    } moments[] = {
        {"between passes", nullptr},
        {"catalogue download", &Endpoints::catalogue},
        {"location lookups", &Endpoints::location_prefix},
        {"status requests of the first pass", &Endpoints::status_script},
    };
    // Taken after the first round: Qt starts threads of its own with the first
    // window, and keeps them.
    std::optional<int> threads_after_first;
    for (const Moment& moment : moments) {
        SCOPED_TRACE(moment.name);
        testing::SilentListener silent;
        ASSERT_NE(silent.Port(), 0);
        Endpoints endpoints = answering;
        if (moment.silent != nullptr) {
            endpoints.*moment.silent = silent.Url("/held");
        }
        NoLauncher launcher;
        auto program = std::make_unique<Program>(endpoints);
        auto window = std::make_unique<MainWindow>(*program, program->Board(), launcher);
        window->show();
        if (moment.silent != nullptr) {
            ASSERT_TRUE(testing_support::SpinUntil([&] { return silent.ClientWaiting(0); }, 30000));
        } else {
            ASSERT_TRUE(
                testing_support::SpinUntil([&] { return program->WaitUntilSettled(0ms); }, 30000));
        }

        QElapsedTimer closing;
        closing.start();
        window->close();
        window.reset();
        program.reset();
        EXPECT_LT(closing.elapsed(), 1000);
        if (threads_after_first) {
            EXPECT_EQ(testing::ThreadCount(), *threads_after_first);
        } else {
            threads_after_first = testing::ThreadCount();
        }
    }
}

}  // namespace
}  // namespace quillark
