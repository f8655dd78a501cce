// A test pass over a real probe, in a network namespace of the test's own
// where echo requests to one block of loopback addresses are dropped.
#include <gtest/gtest.h>

#include <thread>

#include "latency/measurement_pass.h"
#include "platform/net/isolated_network.h"
#include "platform/net/system_network_probe.h"
#include "support/uniform_status.h"

namespace quillark {
namespace {

using namespace server_list;
using namespace std::chrono_literals;
using testing::IsolatedNetwork;

constexpr int kTimeoutMs = 1500;

// Exit code of the child: 0 when every check held, else the number of the
// first that failed.
int PassWithOneSilentHost() {
    if (!IsolatedNetwork::Enter() || !IsolatedNetwork::DropEchoRequestsTo(9)) {
        return 1;
    }
    RegionBoard board;
    const std::vector<RowId> rows =
        board.Reset({{"answers", "", "127.0.0.5", ""}, {"silent", "", "127.0.9.1", ""}});
    const RowId answers = rows[0];
    const RowId silent = rows[1];
    const auto cell = [&](RowId row, int column) { return CellText(*board.Find(row), column); };
    const auto picture = [&](RowId row) { return PictureOf(*board.Find(row)); };
    testing::UniformStatus status("ok");
    SystemNetworkProbe probe;
    WorkerTracker tracker;
    MeasurementPass pass(board, status, probe, tracker, kTimeoutMs);

    const auto start = std::chrono::steady_clock::now();
    pass.Run();
    std::this_thread::sleep_for(500ms);
    // Half-way: the silent host's address and state are shown, the echo is still out.
    if (cell(silent, kColumnLatency) != "Scaning..." ||
        cell(silent, kColumnAddress) != "127.0.9.1" || cell(silent, kColumnStatus) != "ok" ||
        picture(silent) != StatePicture::kNotMeasured) {
        return 2;
    }
    if (picture(answers) != StatePicture::kAnswered ||
        cell(answers, kColumnLatency).find("ms") == std::string::npos) {
        return 3;
    }
    if (!tracker.WaitIdle(10s)) {
        return 4;
    }
    // At the time-out: no answer, grey picture, and not before the time-out.
    if (cell(silent, kColumnLatency) != "..." || picture(silent) != StatePicture::kNoAnswer) {
        return 5;
    }
    if (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(kTimeoutMs)) {
        return 6;
    }
    return 0;
}

TEST(UnansweredHost, ShowsScaningThenNoAnswerAtTheTimeout) {
    SKIP_WITHOUT_ISOLATED_NETWORK();
    EXPECT_EXIT(std::_Exit(PassWithOneSilentHost()), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace quillark
