// The status strip under the list, with the real program behind the window.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>

#include "app/main_window.h"
#include "app_test_support.h"
#include "listview/server_list_columns.h"
#include "program/program.h"
#include "support/region_service.h"

namespace quillark {
namespace {

using namespace std::chrono_literals;
using testing_support::RecordingLauncher;
using testing_support::SpinUntil;

// The window is made before the program, which needs the window's list.
class LateActions : public ApplicationActions {
  public:
    void SetTarget(ApplicationActions* target) { target_ = target; }
    void LoadServerList() override { target_->LoadServerList(); }
    void StartTestPass() override { target_->StartTestPass(); }
    ProgramStatus Status() const override { return target_->Status(); }

  private:
    ApplicationActions* target_ = nullptr;
};

TEST(StatusStrip, ShowsACatalogueFailureWithItsAddressAndTheButtonRetries) {
    testing::RegionService service(3, 0ms);
    service.SetCatalogueDown(true);
    RecordingLauncher launcher;
    SortState sort_state;
    LateActions actions;
    MainWindow window(actions, launcher, sort_state);
    Program program(window.ServerList(), service.MakeEndpoints());
    actions.SetTarget(&program);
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
    ASSERT_TRUE(SpinUntil([&] { return window.ServerList().RowCount() == 3; }, 20000));
    ASSERT_TRUE(SpinUntil([&] { return program.WaitUntilSettled(0ms); }, 30000));
    ASSERT_TRUE(SpinUntil(
        [&] { return !strip->ShowsProblem() || !program.Status().icmp_problem.empty(); }, 5000));
    if (program.Status().icmp_problem.empty()) {
        // The strip follows the program's status on its refresh tick.
        EXPECT_TRUE(SpinUntil([&] { return strip->FullText().isEmpty(); }, 5000))
            << strip->FullText().toStdString();
    }
    window.ServerList().Detach();
}

TEST(StatusStrip, ARowCommandWithoutATerminalSaysHowToChooseOne) {
    RecordingLauncher launcher;
    launcher.programs = {"ping", "traceroute"};  // no terminal emulator
    SortState sort_state;
    MainWindow window(testing_support::SharedActions(), launcher, sort_state);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const RowId row = window.ServerList().InsertRow("a", StatePicture::kNotMeasured);
    window.ServerList().SetCellText(row, server_list::kColumnHost, "hn1.lol.example");
    window.ListView()->setCurrentIndex(window.ListView()->model()->index(1, 0));

    window.ContinuousPing();
    EXPECT_TRUE(launcher.started.empty());
    EXPECT_TRUE(window.Strip()->ShowsProblem());
    EXPECT_TRUE(window.Strip()->FullText().contains("TERMINAL"))
        << window.Strip()->FullText().toStdString();
    // It stays over the program's own status for a while.
    QTest::qWait(600);
    EXPECT_TRUE(window.Strip()->FullText().contains("TERMINAL"));
    window.ServerList().Detach();
}

}  // namespace
}  // namespace quillark
