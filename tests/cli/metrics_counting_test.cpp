// What docs/metrics.md says about the counters, checked on the page a scrape
// gets from real passes: in a network namespace of the test's own, two hosts
// answer, two drop every echo and one name does not resolve.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <regex>
#include <string>
#include <thread>

#include "board/region_board.h"
#include "cli/history_snapshot.h"
#include "cli/metrics_exposition.h"
#include "history/session_history.h"
#include "latency/test_pass.h"
#include "platform/net/isolated_network.h"
#include "platform/net/system_network_probe.h"
#include "support/child_check.h"
#include "support/uniform_status.h"

namespace quillark {
namespace {

using namespace std::chrono_literals;
using testing::IsolatedNetwork;

using testing::kChildOk;
using testing::kChildSetupFailed;
using testing::kChildWrongResult;
constexpr int kPasses = 4;

// The counters of one scrape: by metric name, then by host ("" for none).
using Counters = std::map<std::string, std::map<std::string, double>>;

Counters Scrape(const RegionBoard& board, const SessionHistory& history) {
    const HistorySnapshot snapshot =
        HistorySnapshot::Take(history, HistorySnapshot::Detail::kCounts);
    MetricsProgram program;
    program.passes = snapshot.Passes();
    const std::string page =
        MetricsExposition::Render(MetricsExposition::Collect(board.Snapshot(), snapshot), program);
    Counters counters;
    const std::regex sample(R"re(^(quillark_\w+_total)(\{.*host="([^"]*)".*\})? (\S+)$)re");
    std::smatch match;
    std::string::size_type start = 0;
    while (start < page.size()) {
        const std::string::size_type end = page.find('\n', start);
        const std::string line = page.substr(start, end - start);
        if (std::regex_match(line, match, sample)) {
            counters[match[1]][match[3]] = std::stod(match[4]);
        }
        start = end == std::string::npos ? page.size() : end + 1;
    }
    return counters;
}

int CountersAddUpAsDocumented() {
    if (!IsolatedNetwork::Enter() || !IsolatedNetwork::DropEchoRequestsTo(9) ||
        !SystemNetworkProbe::CanSendEchoes()) {
        return kChildSetupFailed;
    }
    RegionBoard board;
    std::vector<RegionBoard::Entry> entries;
    const char* answering[] = {"127.0.8.1", "127.0.8.2"};
    const char* dropping[] = {"127.0.9.1", "127.0.9.2"};
    const char* unresolvable = "gone.invalid";
    for (const char* host : {answering[0], answering[1], dropping[0], dropping[1], unresolvable}) {
        entries.push_back({host, host, host, ""});
    }
    board.Reset(entries);
    testing::UniformStatus status("ok");
    WorkerTracker tracker;
    SessionHistory history;
    SystemNetworkProbe probe;
    TestPass pass(board, status, probe, tracker, 1000);
    pass.SetObserver(&history);
    for (int i = 0; i < kPasses; ++i) {
        pass.StartTestPass();
        std::this_thread::sleep_for(300ms);
    }
    // Under way (the first pass's echoes have ended, the last's are out):
    // echoes are counted as sent when they leave, as received when their
    // reply comes; the dropped ones are sent and not received.
    Counters during = Scrape(board, history);
    CHILD_CHECK(during["quillark_passes_total"][""] == kPasses);
    for (const char* host : answering) {
        CHILD_CHECK(during["quillark_probe_sent_total"][host] == kPasses);
        CHILD_CHECK(during["quillark_probe_received_total"][host] == kPasses);
    }
    for (const char* host : dropping) {
        CHILD_CHECK(during["quillark_probe_sent_total"][host] == kPasses);
        CHILD_CHECK(during["quillark_probe_received_total"][host] == 0);
    }
    CHILD_CHECK(tracker.WaitIdle(10s));

    // Every echo has ended: sent plus not sent is the passes, for every
    // region; loss is 1 - received / sent.
    Counters after = Scrape(board, history);
    for (const char* host : {answering[0], answering[1], dropping[0], dropping[1], unresolvable}) {
        CHILD_CHECK(after["quillark_probe_sent_total"][host] +
                        after["quillark_probe_not_sent_total"][host] ==
                    after["quillark_passes_total"][""]);
    }
    for (const char* host : answering) {
        CHILD_CHECK(1 - after["quillark_probe_received_total"][host] /
                            after["quillark_probe_sent_total"][host] ==
                    0);
    }
    for (const char* host : dropping) {
        CHILD_CHECK(1 - after["quillark_probe_received_total"][host] /
                            after["quillark_probe_sent_total"][host] ==
                    1);
    }
    CHILD_CHECK(after["quillark_probe_sent_total"][unresolvable] == 0);
    CHILD_CHECK(after["quillark_probe_not_sent_total"][unresolvable] == kPasses);
    // A name that does not resolve is not a lost echo, and a lost echo is
    // not a name that did not resolve.
    CHILD_CHECK(after["quillark_resolve_failures_total"][unresolvable] == kPasses);
    CHILD_CHECK(after["quillark_echoes_lost_total"][unresolvable] == 0);
    for (const char* host : dropping) {
        CHILD_CHECK(after["quillark_echoes_lost_total"][host] == kPasses);
        CHILD_CHECK(after["quillark_resolve_failures_total"][host] == 0);
    }
    for (const char* host : answering) {
        CHILD_CHECK(after["quillark_echoes_lost_total"][host] == 0);
        CHILD_CHECK(after["quillark_resolve_failures_total"][host] == 0);
    }
    return kChildOk;
}

TEST(MetricsCounting, CountersAddUpAsTheDocumentationSays) {
    SKIP_WITHOUT_ISOLATED_NETWORK();
    EXPECT_EXIT(std::_Exit(CountersAddUpAsDocumented()), ::testing::ExitedWithCode(kChildOk), "");
}

}  // namespace
}  // namespace quillark
