// The prober against this machine's own loopback addresses, as every system
// runs it (no namespaces: these are the cases that need none), so that the
// Windows build checks its ICMP service and Winsock paths under wine too.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>

#include "platform/net/latency_prober.h"
#include "platform/net/listening_socket.h"
#include "platform/net/system_network_probe.h"

namespace quillark {
namespace {

using namespace std::chrono_literals;

// Every probe's result by name, and a wait for them all.
class Results {
  public:
    // Each probe reports through the second handler, keyed by `name`. emplace keeps the first
    // result if a name repeats, so a later result for the same name is dropped.
    LatencyProber::Handlers For(const std::string& name) {
        return {nullptr, [this, name](const EchoResult& result) {
                    std::lock_guard lock(mutex_);
                    ended_.emplace(name, result);
                    // Wakes every WaitFor caller so it can recheck the count under the lock.
                    changed_.notify_all();
                }};
    }
    std::map<std::string, EchoResult> WaitFor(std::size_t count) {
        std::unique_lock lock(mutex_);
        // Gives up after 30 s and returns whatever has arrived, which may be fewer than `count`.
        // Callers therefore assert the size.
        changed_.wait_for(lock, 30s, [&] { return ended_.size() >= count; });
        return ended_;
    }

  private:
    // Guards `ended_`, which prober callbacks write from other threads while WaitFor reads it.
    std::mutex mutex_;
    std::condition_variable changed_;
    std::map<std::string, EchoResult> ended_;
};

Ipv4Address Loopback(int last_octet) {
    // Dereferences the parse result unchecked, so `last_octet` must keep the text a valid address;
    // 1 to 40 as used here.
    return *IpAddressText::ParseIpv4("127.0.0." + std::to_string(last_octet));
}

TEST(LoopbackProbe, EveryLoopbackAddressAnswersItsOwnEcho) {
    if (!SystemNetworkProbe::CanSendEchoes()) {
        GTEST_SKIP() << "this process may not send ICMP echoes";
    }
    constexpr int kAddresses = 40;
    // Declared before the prober's scope, so it outlives the prober whose callbacks hold its
    // `this`.
    Results results;
    {
        LatencyProber prober;
        const auto submitted = std::chrono::steady_clock::now();
        for (int i = 1; i <= kAddresses; ++i) {
            prober.Submit(Loopback(i), 5s, results.For(std::to_string(i)));
        }
        const auto ended = results.WaitFor(kAddresses);
        // Spans from before the first Submit to the last result. For example, a burst of 100 ms
        // bounds each rtt by max(50 ms, 20 ms) = 50 ms.
        const auto burst = std::chrono::steady_clock::now() - submitted;
        ASSERT_EQ(ended.size(), static_cast<std::size_t>(kAddresses));
        for (const auto& [name, result] : ended) {
            EXPECT_EQ(result.outcome, EchoOutcome::kAnswered) << "127.0.0." << name;
            EXPECT_GT(result.rtt.count(), 0) << "timed by our own clock, in microseconds";
            // Each reply is timed as it came, not when the whole burst had
            // been sent: the first echo's time stays far below the burst's.
            EXPECT_LT(result.rtt, std::max<std::chrono::steady_clock::duration>(burst / 2, 20ms))
                << "127.0.0." << name << " of a burst of "
                << std::chrono::duration_cast<std::chrono::milliseconds>(burst).count() << " ms";
        }
    }
}

TEST(LoopbackProbe, AConnectIsAnsweredByAListenerAndByARefusal) {
    const Result<ListeningSocket> listener = ListeningSocket::Open("127.0.0.1", 0);
    ASSERT_TRUE(listener.Ok()) << listener.Reason();
    const auto open_port = static_cast<std::uint16_t>(listener.Value().Port());
    std::uint16_t closed_port = 0;
    {
        // Opened only to learn a free port. The socket closes at the end of this scope, so
        // connecting to `closed_port` meets a refusal.
        const Result<ListeningSocket> closed = ListeningSocket::Open("127.0.0.1", 0);
        ASSERT_TRUE(closed.Ok()) << closed.Reason();
        closed_port = static_cast<std::uint16_t>(closed.Value().Port());
    }
    Results results;
    // Declared after `results`, so it is destroyed first and no callback outlives the map.
    LatencyProber prober;
    const auto connect = [](std::uint16_t port) {
        return ProbeRequest{ProbeMethod::kTcpConnect, port, 5s, {}};
    };
    prober.Submit(Loopback(1), connect(open_port), results.For("listening"));
    prober.Submit(Loopback(1), connect(closed_port), results.For("refused"));
    prober.Submit(Loopback(1), ProbeRequest{ProbeMethod::kTcpConnect, open_port, 5s, 200ms},
                  results.For("delayed"));
    const auto ended = results.WaitFor(3);
    ASSERT_EQ(ended.size(), 3u);
    for (const auto& [name, result] : ended) {
        // A refused connect still counts as kAnswered, because the host replied.
        EXPECT_EQ(result.outcome, EchoOutcome::kAnswered) << name << ": " << result.Reason();
    }
}

TEST(LoopbackProbe, AnAddressThatIsNoHostIsNotSent) {
    SystemNetworkProbe probe;
    EchoResult ended;
    // Each check reads `ended` right after StartProbe returns, so for these addresses the handler
    // must already have run synchronously. The list includes shorthand "127.1" and a name,
    // "localhost", not just dotted quads.
    for (const char* address : {"0.1.2.3", "127.1", "256.0.0.1", "localhost"}) {
        probe.StartProbe(address, ProbeRequest{},
                         {nullptr, [&ended](const EchoResult& result) { ended = result; }});
        EXPECT_EQ(ended.outcome, EchoOutcome::kNotSent) << address;
        EXPECT_EQ(ended.failure, EchoFailure::kBadAddress) << address;
    }
}

}  // namespace
}  // namespace quillark
