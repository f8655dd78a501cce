// A test pass by TCP connect in a network namespace of the test's own: a
// host whose port listens, one whose port refuses, one whose port drops
// every SYN and one that drops every third; three connects a pass each.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdio>

#include "board/region_board.h"
#include "history/session_history.h"
#include "latency/measurement_pass.h"
#include "platform/net/isolated_network.h"
#include "platform/net/system_network_probe.h"
#include "support/child_check.h"
#include "support/uniform_status.h"

namespace quillark {
namespace {

using namespace server_list;
using namespace std::chrono_literals;
using testing::IsolatedNetwork;
using testing::kChildOk;
using testing::kChildSetupFailed;
using testing::kChildWrongResult;

constexpr int kPort = 7100;

bool ListenOn(const char* address) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(kPort);
    inet_pton(AF_INET, address, &local.sin_addr);
    return fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0 &&
           listen(fd, 64) == 0;  // open until the child ends
}

int PassOverListeningRefusingAndDroppingPorts() {
    // The connects' time-out stays under the first SYN retransmission (1 s),
    // so that every connect is one SYN.
    const ProbePlan plan{ProbeMethod::kTcpConnect, kPort, 3, 600ms};
    if (!IsolatedNetwork::Enter() || !ListenOn("127.0.1.1") ||
        !IsolatedNetwork::DropTcpTo("127.0.1.3", kPort) ||
        !IsolatedNetwork::DropEveryThirdSynTo("127.0.1.4", kPort)) {
        return kChildSetupFailed;
    }
    const struct {
        const char* host;
        bool shows_latency;
        std::uint64_t received;
    } cases[] = {
        {"127.0.1.1", true, 3},   // listening
        {"127.0.1.2", true, 3},   // refusing
        {"127.0.1.3", false, 0},  // dropping
        {"127.0.1.4", true, 2},   // the first of the three dropped
    };
    std::vector<RegionBoard::Entry> entries;
    for (const auto& c : cases) {
        entries.push_back({c.host, "region", c.host, ""});
    }
    RegionBoard board;
    const std::vector<RowId> rows = board.Reset(entries);
    testing::UniformStatus status("正常");
    WorkerTracker tracker;
    SystemNetworkProbe probe;
    SessionHistory history;
    MeasurementPass pass(board, status, probe, tracker, plan);
    pass.SetObserver(&history);
    const auto started = std::chrono::steady_clock::now();
    pass.Run();
    CHILD_CHECK(tracker.WaitIdle(10s));
    const auto took = std::chrono::steady_clock::now() - started;

    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        const std::shared_ptr<const Region> region = board.Find(rows[i]);
        const std::optional<LatencyStatistics> statistics = history.Statistics(rows[i]);
        std::fprintf(stderr, "%s: %s, %llu of %llu answered\n", c.host,
                     LatencyText(*region).c_str(),
                     static_cast<unsigned long long>(statistics ? statistics->received : 0),
                     static_cast<unsigned long long>(statistics ? statistics->sent : 0));
        CHILD_CHECK(statistics.has_value());
        CHILD_CHECK(LatencyText(*region).ends_with("ms") == c.shows_latency);
        CHILD_CHECK(PictureOf(*region) ==
                    (c.shows_latency ? StatePicture::kAnswered : StatePicture::kNoAnswer));
        CHILD_CHECK(statistics->sent == 3 && statistics->echoes_sent == 3);
        CHILD_CHECK(statistics->received == c.received);
        CHILD_CHECK(statistics->not_sent == 0);
    }
    CHILD_CHECK(pass.LastPassProblems().not_measured == 0);
    // The silent connects end at their deadline, not a whole pass later.
    CHILD_CHECK(took >= 600ms && took < 600ms + 2s);
    return kChildOk;
}

TEST(TcpConnectPass, ListeningRefusingAndDroppingPortsWithSomeConnectsLost) {
    SKIP_WITHOUT_ISOLATED_NETWORK();
    EXPECT_EXIT(std::_Exit(PassOverListeningRefusingAndDroppingPorts()),
                ::testing::ExitedWithCode(kChildOk), "");
}

}  // namespace
}  // namespace quillark
