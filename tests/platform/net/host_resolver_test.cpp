/*
 * Tests HostResolver::ResolveAll, which reports each host by its index through a callback; the
 * local ResolveAll helper collects the results and checks that each index is reported exactly
 * once. One test covers names answered without any name server: the hosts file, literal addresses,
 * empty and .invalid names, and numeric forms that are not full dotted quads. The other runs in a
 * death-test child against a name server that takes queries and never answers. It counts the
 * queries read off that server's socket to check the in-flight bound and the per-name time-out.
 */
#include "platform/net/host_resolver.h"

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "platform/net/isolated_network.h"
#include "support/child_check.h"

namespace quillark {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testing::IsolatedNetwork;

std::vector<HostResolution> ResolveAll(const std::vector<std::string>& hosts,
                                       HostResolver::Limits limits = {}) {
    // .at() throws on an index outside the hosts instead of writing past the vector, and the
    // per-index counts catch a missing or repeated report.
    std::vector<HostResolution> results(hosts.size());
    std::vector<int> calls(hosts.size(), 0);
    HostResolver::ResolveAll(hosts, limits, [&](std::size_t i, const HostResolution& resolution) {
        results.at(i) = resolution;
        ++calls.at(i);
    });
    for (std::size_t i = 0; i < hosts.size(); ++i) {
        EXPECT_EQ(calls[i], 1) << hosts[i];
    }
    return results;
}

TEST(HostResolver, AnswersNamesThatNeedNoNameServer) {
    const struct {
        std::string host;
        std::string address;
        ResolveFailure failure;
    } cases[] = {
        {"localhost", "127.0.0.1", ResolveFailure::kNone},  // the hosts file
        {"127.0.0.1", "127.0.0.1", ResolveFailure::kNone},
        {"10.20.30.40", "10.20.30.40", ResolveFailure::kNone},
        {"", "", ResolveFailure::kEmptyName},
        {"offline.invalid", "", ResolveFailure::kReservedName},
        {"A.B.INVALID.", "", ResolveFailure::kReservedName},
        // The resolver would read these as other addresses, or this machine.
        {"127.1", "", ResolveFailure::kNotAnAddress},
        {"1.2.3", "", ResolveFailure::kNotAnAddress},
        {"256.1.1.1", "", ResolveFailure::kNotAnAddress},
        {"0.1.2.3", "", ResolveFailure::kNotAnAddress},
    };
    std::vector<std::string> hosts;
    for (const auto& c : cases) {
        hosts.push_back(c.host);
    }
    const std::vector<HostResolution> results = ResolveAll(hosts);
    for (std::size_t i = 0; i < hosts.size(); ++i) {
        SCOPED_TRACE("host \"" + hosts[i] + "\"");
        EXPECT_EQ(results[i].address, cases[i].address);
        EXPECT_EQ(results[i].failure, cases[i].failure);
        // Reason() is empty exactly when there is no failure.
        EXPECT_EQ(results[i].Reason().empty(), cases[i].failure == ResolveFailure::kNone);
    }
}

using testing::kChildOk;
using testing::kChildSetupFailed;
using testing::kChildWrongResult;

// Queries waiting at the name server's socket, read off it.
int TakeQueries(int name_server) {
    int count = 0;
    char query[512];
    // MSG_DONTWAIT ends the loop once the socket is empty, so only queries already waiting are
    // counted, one per datagram.
    while (recv(name_server, query, sizeof query, MSG_DONTWAIT) > 0) {
        ++count;
    }
    return count;
}

// Ten names, four queries out at a time, against a name server that never
// answers: each wave ends at the time-out, and no more than four queries are
// ever waiting.
int SilentNameServerEndsEachNameAtTheTimeOut() {
    const int name_server = IsolatedNetwork::UseSilentNameServer();
    if (name_server < 0) {
        return kChildSetupFailed;
    }
    std::vector<std::string> hosts;
    for (int i = 0; i < 10; ++i) {
        hosts.push_back("region" + std::to_string(i) + ".test");
    }
    HostResolver::Limits limits;
    // Ten names four at a time make waves of 4, 4 and 2, each ending at the 1 s time-out, about 3
    // s in all; that is why the window runs from 2.5 s to 8 s.
    limits.max_in_flight = 4;
    limits.timeout = 1000ms;
    std::vector<HostResolution> results;
    const Clock::time_point start = Clock::now();
    Clock::duration took{};
    // Resolving on a thread of its own lets this thread read the socket while the first wave is
    // still waiting.
    std::thread resolving([&] {
        results = ResolveAll(hosts, limits);
        took = Clock::now() - start;
    });
    // At 500 ms only the first wave has been sent; the second starts at about 1 s.
    std::this_thread::sleep_for(500ms);
    const int first_wave = TakeQueries(name_server);
    resolving.join();
    // The server never reads, so the other six queries are still queued after the join; ten in all
    // means one query per name.
    const int all = first_wave + TakeQueries(name_server);
    bool every_name_silent = true;
    for (const HostResolution& result : results) {
        every_name_silent = every_name_silent &&
                            result.failure == ResolveFailure::kNameServerSilent &&
                            result.address.empty();
    }
    // Three waves of a second each; well under the name server's own 30 s.
    const bool in_time = took >= 2500ms && took < 8s;
    if (first_wave != 4 || all != 10 || !every_name_silent || !in_time) {
        std::fprintf(stderr, "first wave %d, all %d, silent %d, took %lld ms\n", first_wave, all,
                     every_name_silent,
                     static_cast<long long>(
                         std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
        return kChildWrongResult;
    }
    return kChildOk;
}

TEST(HostResolver, ASilentNameServerEndsEachNameAtTheTimeOutWithBoundedQueries) {
    SKIP_WITHOUT_ISOLATED_NETWORK();
    EXPECT_EXIT(std::_Exit(SilentNameServerEndsEachNameAtTheTimeOut()),
                ::testing::ExitedWithCode(kChildOk), "");
}

}  // namespace
}  // namespace quillark
