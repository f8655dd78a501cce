// The changes quillark-cli's JSON lines report, with real echoes in a network
// namespace of the test's own: a host that loses every second echo is not
// reported as stopped, a host that stops answering is, once, and a change of
// advertised state is reported beside them.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "changing_status_service.h"
#include "child_process.h"
#include "platform/net/isolated_network.h"
#include "support/child_check.h"

namespace quillark {
namespace {

using testing::ChangingStatusService;
using testing::FixtureServer;
using testing::IsolatedNetwork;
using testing::kChildOk;
using testing::kChildSetupFailed;
using Json = nlohmann::json;

// The catalogue's hosts (tests/data/e2e).
constexpr const char* kLossy = "127.0.0.2";
constexpr const char* kStopping = "127.0.0.3";
constexpr int kPasses = 10;
constexpr int kStopAfterPass = 3;

bool Quietly(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// A filter on arrival in the namespace, made once.
bool IncomingFilter() {
    return Quietly("nft add table ip quillark_alerts") &&
           Quietly(
               "nft add chain ip quillark_alerts incoming "
               "'{ type filter hook input priority 0; }'");
}

bool Nft(const std::string& rule) {
    return Quietly("nft add rule ip quillark_alerts incoming " + rule);
}

int LossyHostsAreNotStoppedHostsAndStateChangesStillShow() {
    // Every second echo request to the lossy host is dropped as it arrives.
    if (!IsolatedNetwork::Enter() || !IncomingFilter() ||
        !Nft(std::string("ip daddr ") + kLossy +
             " icmp type echo-request numgen inc mod 2 == 0 drop")) {
        return kChildSetupFailed;
    }
    FixtureServer fixture(QUILLARK_TEST_DATA "/e2e");
    ChangingStatusService status;
    if (fixture.BaseUrl().empty()) {
        return kChildSetupFailed;
    }
    int out_fd = -1;
    const pid_t cli = testing::SpawnWithPipe(
        {QUILLARK_CLI_BINARY, "--interval", "1", "--format", "json", "--timeout", "0.5",
         "--status-url", status.Url()},
        {"QUILLARK_ENDPOINTS=" + fixture.BaseUrl(), "XDG_CONFIG_HOME=/nonexistent"}, out_fd);
    if (cli == -1) {
        return kChildSetupFailed;
    }
    std::FILE* out = fdopen(out_fd, "r");
    std::map<std::string, std::string> host_of;  // server name -> host
    std::map<std::string, std::map<std::string, int>> kinds_by_host;
    Json lossy_statistics;
    char* line = nullptr;
    size_t capacity = 0;
    for (int pass = 1; pass <= kPasses && getline(&line, &capacity, out) > 0; ++pass) {
        const Json printed = Json::parse(line, nullptr, false);
        CHILD_CHECK(printed.is_object() && printed["state_changes"].is_array());
        for (const Json& region : printed["regions"]) {
            host_of[region.value("server", "")] = region.value("host", "");
            if (region.value("host", "") == kLossy) {
                lossy_statistics = region["statistics"];
            }
        }
        for (const Json& change : printed["state_changes"]) {
            std::fprintf(stderr, "pass %d: %s\n", pass, change.dump().c_str());
            ++kinds_by_host[host_of[change.value("server", "")]][change.value("kind", "")];
        }
        if (pass == kStopAfterPass) {
            CHILD_CHECK(Nft(std::string("ip daddr ") + kStopping + " icmp type echo-request drop"));
            status.ChangeRegionOne();
        }
    }
    std::free(line);
    kill(cli, SIGTERM);
    waitpid(cli, nullptr, 0);
    std::fclose(out);

    // Half its echoes lost, never three passes in a row: not stopped.
    std::fprintf(stderr, "lossy host: %s\n", lossy_statistics.dump().c_str());
    CHILD_CHECK(lossy_statistics["received"] >= 3 &&
                lossy_statistics["received"] <= lossy_statistics["sent"].get<int>() - 3);
    CHILD_CHECK(kinds_by_host[kLossy]["stopped_answering"] == 0);
    // Stopped for seven passes: told once, and not back.
    CHILD_CHECK(kinds_by_host[kStopping]["stopped_answering"] == 1);
    CHILD_CHECK(kinds_by_host[kStopping]["started_answering"] == 0);
    // The status service's change is reported too.
    int state_changes = 0;
    for (auto& [host, kinds] : kinds_by_host) {
        state_changes += kinds["state"];
    }
    CHILD_CHECK(state_changes >= 1);
    return kChildOk;
}

TEST(AlertsEndToEnd, LossyHostsAreNotStoppedHostsAndStateChangesStillShow) {
    SKIP_WITHOUT_ISOLATED_NETWORK();
    EXPECT_EXIT(std::_Exit(LossyHostsAreNotStoppedHostsAndStateChangesStillShow()),
                ::testing::ExitedWithCode(kChildOk), "");
}

}  // namespace
}  // namespace quillark
