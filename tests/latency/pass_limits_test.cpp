// Test passes over many hosts with real echoes and TCP connects, in network
// namespaces of the test's own, under the limits a service runs with: every region is
// measured, and the threads and descriptors the process uses stay few while
// thousands of echoes are out.
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "board/region_board.h"
#include "history/session_history.h"
#include "latency/test_pass.h"
#include "platform/net/icmp_echo_socket.h"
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

int Entries(const char* directory) {
    int count = 0;
    std::error_code error;
    for (auto entry = std::filesystem::directory_iterator(directory, error);
         !error && entry != std::filesystem::directory_iterator(); entry.increment(error)) {
        ++count;
    }
    return count;
}

// The most threads and descriptors the process had at once while it ran,
// read from /proc every few milliseconds.
class ResourceWatch {
  public:
    ResourceWatch()
        : watching_([this] {
              while (!stop_) {
                  most_threads_ = std::max(most_threads_.load(), Entries("/proc/self/task"));
                  // Less the one the listing itself holds open.
                  most_descriptors_ =
                      std::max(most_descriptors_.load(), Entries("/proc/self/fd") - 1);
                  std::this_thread::sleep_for(5ms);
              }
          }) {}
    ~ResourceWatch() { Stop(); }
    void Stop() {
        stop_ = true;
        if (watching_.joinable()) {
            watching_.join();
        }
    }
    int MostThreads() const { return most_threads_; }
    int MostDescriptors() const { return most_descriptors_; }

  private:
    std::atomic<bool> stop_{false};
    std::atomic<int> most_threads_{0};
    std::atomic<int> most_descriptors_{0};
    std::thread watching_;
};

// 127.0.`third`.1 onwards, counted as numbers from there.
std::string LoopbackHost(int third, int n) {
    const int host = (third << 8) + 1 + n;
    return "127." + std::to_string(host >> 16) + "." + std::to_string((host >> 8) & 0xFF) + "." +
           std::to_string(host & 0xFF);
}

// `count` regions on the loopback hosts 127.0.1.1 onwards.
std::vector<RegionBoard::Entry> LoopbackRegions(int count) {
    std::vector<RegionBoard::Entry> entries;
    for (int n = 0; n < count; ++n) {
        entries.push_back({"region", "region", LoopbackHost(1, n), ""});
    }
    return entries;
}

bool Limit(int resource, rlim_t value) {
    const rlimit limit{value, value};
    return setrlimit(resource, &limit) == 0;
}

// Becomes the unprivileged user "nobody" (65534), as a service would run.
bool BecomeNobody() {
    return setgroups(0, nullptr) == 0 && setresgid(65534, 65534, 65534) == 0 &&
           setresuid(65534, 65534, 65534) == 0 &&
           // Changing the user made the process's /proc entries root's.
           prctl(PR_SET_DUMPABLE, 1) == 0;
}

// 2,000 loopback hosts, one pass, as "nobody" with ping sockets allowed, at
// most 256 descriptors and 200 processes (and 2 GiB of address space where no
// sanitizer reserves its shadow memory).
int TwoThousandHostsUnderServiceLimits() {
    if (!IsolatedNetwork::Enter() || !IsolatedNetwork::AllowPingSockets(true) ||
        !Limit(RLIMIT_NOFILE, 256) || !Limit(RLIMIT_NPROC, 200) || !BecomeNobody()) {
        return kChildSetupFailed;
    }
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    if (!Limit(RLIMIT_AS, rlim_t{2} << 30)) {
        return kChildSetupFailed;
    }
#endif
    if (IcmpEchoSocket::ProcessKind() != IcmpEchoSocket::Kind::kPing) {
        return kChildSetupFailed;
    }
    RegionBoard board;
    board.Reset(LoopbackRegions(2000));
    testing::UniformStatus status("ok");
    WorkerTracker tracker;
    SystemNetworkProbe probe;
    TestPass pass(board, status, probe, tracker, 5000);
    const int descriptors_before = Entries("/proc/self/fd") - 1;
    ResourceWatch watch;
    // This thread, the watcher and any a sanitizer's runtime starts with the
    // first of them.
    std::this_thread::sleep_for(50ms);
    const int threads_before = Entries("/proc/self/task");
    pass.StartTestPass();
    CHILD_CHECK(tracker.WaitIdle(60s));
    watch.Stop();

    int answered = 0;
    for (const auto& region : board.Snapshot().regions) {
        answered +=
            LatencyText(*region).ends_with("ms") && PictureOf(*region) == StatePicture::kAnswered;
    }
    std::fprintf(stderr,
                 "answered %d of 2000; at most %d threads (%d before), %d descriptors (%d "
                 "before)\n",
                 answered, watch.MostThreads(), threads_before, watch.MostDescriptors(),
                 descriptors_before);
    CHILD_CHECK(answered == 2000);
    CHILD_CHECK(pass.LastPassProblems().not_measured == 0);
    // The pass's thread and the prober's two.
    CHILD_CHECK(watch.MostThreads() <= threads_before + 3);
    // The ICMP socket, the prober's wake-up and its epoll set, and one the
    // runtime may hold for a moment while a pass's thread comes and goes
    // (seen once on a loaded machine). Echoes that each
    // took a descriptor would need thousands.
    CHILD_CHECK(watch.MostDescriptors() <= descriptors_before + 4);
    return kChildOk;
}

TEST(PassLimits, TwoThousandHostsAreAllMeasuredByAnUnprivilegedUserUnderServiceLimits) {
    SKIP_WITHOUT_ISOLATED_NETWORK();
    EXPECT_EXIT(std::_Exit(TwoThousandHostsUnderServiceLimits()),
                ::testing::ExitedWithCode(kChildOk), "");
}

// 2,000 hosts, three TCP connects each a pass, as "nobody" without the right
// to send echoes and under the ordinary limit of 1,024 descriptors: 6,000
// connects, of which at most half the limit are out at once, every one
// answered (here by a refusal: nothing listens), none given up for want of a
// descriptor, and the rest of the process keeps descriptors to spare.
int TwoThousandHostsByTcpUnderTheOrdinaryDescriptorLimit() {
    if (!IsolatedNetwork::Enter() || !IsolatedNetwork::AllowPingSockets(false) ||
        !Limit(RLIMIT_NOFILE, 1024) || !Limit(RLIMIT_NPROC, 200) || !BecomeNobody()) {
        return kChildSetupFailed;
    }
    if (SystemNetworkProbe::CanSendEchoes()) {
        return kChildSetupFailed;
    }
    RegionBoard board;
    board.Reset(LoopbackRegions(2000));
    testing::UniformStatus status("ok");
    WorkerTracker tracker;
    SystemNetworkProbe probe;
    SessionHistory history;
    TestPass pass(board, status, probe, tracker,
                  ProbePlan{ProbeMethod::kTcpConnect, 7000, 3, std::chrono::milliseconds(5000)});
    pass.SetObserver(&history);
    const int descriptors_before = Entries("/proc/self/fd") - 1;
    ResourceWatch watch;
    pass.StartTestPass();
    CHILD_CHECK(tracker.WaitIdle(120s));
    watch.Stop();

    int answered = 0;
    std::uint64_t received = 0;
    for (const auto& region : board.Snapshot().regions) {
        answered += LatencyText(*region).ends_with("ms");
        if (const auto statistics = history.Statistics(region->id)) {
            received += statistics->received;
        }
    }
    std::fprintf(stderr,
                 "answered %d of 2000, %llu of 6000 connects; at most %d descriptors (%d "
                 "before)\n",
                 answered, static_cast<unsigned long long>(received), watch.MostDescriptors(),
                 descriptors_before);
    CHILD_CHECK(answered == 2000);
    CHILD_CHECK(received == 6000);
    CHILD_CHECK(pass.LastPassProblems().not_measured == 0);
    // The prober's wake-up and epoll set, and half the limit for connects.
    CHILD_CHECK(watch.MostDescriptors() <= descriptors_before + 2 + 512);
    return kChildOk;
}

TEST(PassLimits, TwoThousandHostsByTcpConnectUnderTheOrdinaryDescriptorLimit) {
    SKIP_WITHOUT_ISOLATED_NETWORK();
    EXPECT_EXIT(std::_Exit(TwoThousandHostsByTcpUnderTheOrdinaryDescriptorLimit()),
                ::testing::ExitedWithCode(kChildOk), "");
}

// A pass every 200 ms over 5 hosts that answer and 500 that never do, each
// echo waiting 1.5 s, under the common limit of 1,024 descriptors: every echo
// to a healthy host is answered, every one to a silent host is counted as
// sent the moment it leaves, and thousands of echoes out at once cost no
// thread or descriptor of their own.
int OverlappingPassesWithSilentHosts() {
    if (!IsolatedNetwork::Enter() || !IsolatedNetwork::DropEchoRequestsTo(9) ||
        !IsolatedNetwork::DropEchoRequestsTo(10) || !Limit(RLIMIT_NOFILE, 1024)) {
        return kChildSetupFailed;
    }
    if (!SystemNetworkProbe::CanSendEchoes()) {
        return kChildSetupFailed;
    }
    constexpr int kPasses = 8;
    std::vector<RegionBoard::Entry> entries;
    for (int n = 1; n <= 5; ++n) {
        entries.push_back({"healthy", "healthy", "127.0.8." + std::to_string(n), ""});
    }
    for (int n = 0; n < 500; ++n) {
        entries.push_back({"silent", "silent", LoopbackHost(9, n), ""});  // 127.0.9.1 on
    }
    RegionBoard board;
    const std::vector<RowId> rows = board.Reset(entries);
    const std::vector<RowId> healthy(rows.begin(), rows.begin() + 5);
    const std::vector<RowId> silent(rows.begin() + 5, rows.end());
    testing::UniformStatus status("ok");
    WorkerTracker tracker;
    SessionHistory history;
    SystemNetworkProbe probe;
    TestPass pass(board, status, probe, tracker, 1500);
    pass.SetObserver(&history);
    const int descriptors_before = Entries("/proc/self/fd") - 1;
    ResourceWatch watch;
    std::this_thread::sleep_for(50ms);
    const int threads_before = Entries("/proc/self/task");
    for (int i = 0; i < kPasses; ++i) {
        pass.StartTestPass();
        std::this_thread::sleep_for(200ms);
    }
    // The last pass's echoes are out, the first passes' have ended: a silent
    // host has every echo counted as sent, but not every one as ended.
    // (None before its first echo has left.)
    LatencyStatistics in_flight = history.Statistics(silent.back()).value_or(LatencyStatistics{});
    for (int wait = 0; wait < 500 && in_flight.echoes_sent < kPasses; ++wait) {
        std::this_thread::sleep_for(10ms);
        in_flight = history.Statistics(silent.back()).value_or(LatencyStatistics{});
    }
    CHILD_CHECK(in_flight.echoes_sent == kPasses);
    CHILD_CHECK(in_flight.sent < kPasses && in_flight.received == 0);
    CHILD_CHECK(tracker.WaitIdle(30s));
    watch.Stop();

    for (const RowId row : healthy) {
        const LatencyStatistics statistics = history.Statistics(row).value_or(LatencyStatistics{});
        CHILD_CHECK(statistics.echoes_sent == kPasses && statistics.received == kPasses);
    }
    for (const RowId row : silent) {
        const LatencyStatistics statistics = history.Statistics(row).value_or(LatencyStatistics{});
        CHILD_CHECK(statistics.echoes_sent == kPasses && statistics.sent == kPasses &&
                    statistics.received == 0);
        CHILD_CHECK(LatencyText(*board.Find(row)) == "...");
    }
    std::fprintf(stderr, "at most %d threads (%d before), %d descriptors (%d before)\n",
                 watch.MostThreads(), threads_before, watch.MostDescriptors(), descriptors_before);
    // The prober's two and a pass's short-lived thread or two.
    CHILD_CHECK(watch.MostThreads() <= threads_before + 4);
    // The ICMP socket, the prober's wake-up and its epoll set, and one the
    // runtime may hold for a moment while a pass's thread comes and goes
    // (seen once on a loaded machine). Echoes that each
    // took a descriptor would need thousands.
    CHILD_CHECK(watch.MostDescriptors() <= descriptors_before + 4);
    return kChildOk;
}

TEST(PassLimits, OverlappingPassesOverSilentHostsMeasureEveryHealthyEcho) {
    SKIP_WITHOUT_ISOLATED_NETWORK();
    EXPECT_EXIT(std::_Exit(OverlappingPassesWithSilentHosts()), ::testing::ExitedWithCode(kChildOk),
                "");
}

}  // namespace
}  // namespace quillark
