// quillark-cli measuring by TCP connect and choosing its probe, in network
// namespaces of the test's own with the fixture server on their loopback:
// hosts whose port listens, refuses or drops; a user without the right to
// send echoes; a namespace whose kernel answers no echo.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "child_process.h"
#include "platform/net/isolated_network.h"
#include "support/child_check.h"

namespace quillark {
namespace {

using namespace std::chrono_literals;
using testing::FixtureServer;
using testing::IsolatedNetwork;
using testing::kChildOk;
using testing::kChildSetupFailed;
using testing::kChildWrongResult;
using testing::RunChild;
using Json = nlohmann::json;

// The catalogue's hosts (tests/data/e2e): 127.0.0.2, .3 and .4, and one that
// does not resolve.
constexpr const char* kListening = "127.0.0.2";
constexpr const char* kRefusing = "127.0.0.3";
constexpr const char* kDropping = "127.0.0.4";

bool ListenOn(const char* address, int port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(static_cast<std::uint16_t>(port));
    inet_pton(AF_INET, address, &local.sin_addr);
    return fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0 &&
           listen(fd, 64) == 0;  // open until the child ends
}

// The regions of the JSON output's pass, by host.
std::map<std::string, Json> RowsByHost(const std::string& output) {
    std::map<std::string, Json> rows;
    const Json pass = Json::parse(output, nullptr, false);
    if (pass.is_object() && pass.contains("regions") && pass["regions"].is_array()) {
        for (const Json& row : pass["regions"]) {
            rows[row.value("host", "")] = row;
        }
    }
    return rows;
}

bool ShowsLatency(const Json& row) {
    return row.contains("rtt_ms") && row["rtt_ms"].is_number();
}

bool Unanswered(const Json& row) {
    return row.contains("rtt_ms") && row["rtt_ms"].is_null();
}

// A settings file under a fresh XDG_CONFIG_HOME; gives that folder.
std::string SettingsFolder(const std::string& text) {
    std::string folder = "/tmp/quillark_probe_XXXXXX";
    if (mkdtemp(folder.data()) == nullptr) {
        return {};
    }
    std::filesystem::create_directories(folder + "/quillark");
    std::ofstream(folder + "/quillark/quillark.ini") << text;
    return folder;
}

// quillark-cli --once --probe tcp:PORT --timeout 2 (and the same asked for by
// --tcp-port and by the settings file): the listening and the refusing host
// are measured, the dropping one is unanswered after two seconds.
int TcpMeasuresListeningAndRefusingAndNotDroppingHosts() {
    constexpr int kPort = 7200;
    if (!IsolatedNetwork::Enter() || !ListenOn(kListening, kPort) ||
        !IsolatedNetwork::DropTcpTo(kDropping, kPort)) {
        return kChildSetupFailed;
    }
    FixtureServer server(QUILLARK_TEST_DATA "/e2e");
    if (server.BaseUrl().empty()) {
        return kChildSetupFailed;
    }
    const std::string port = std::to_string(kPort);
    const std::string settings =
        SettingsFolder("[probe]\nprobe = tcp\ntcp-port = " + port + "\ncount = 3\ntimeout = 2\n");
    const struct {
        std::vector<std::string> args;
        std::string config;
        std::uint64_t count;
    } runs[] = {
        {{QUILLARK_CLI_BINARY, "--once", "--probe", "tcp:" + port, "--timeout", "2"},
         "/nonexistent",
         1},
        {{QUILLARK_CLI_BINARY, "--once", "--probe=tcp", "--tcp-port=" + port, "--count=3",
          "--timeout=2"},
         "/nonexistent",
         3},
        {{QUILLARK_CLI_BINARY, "--once"}, settings, 3},
    };
    for (const auto& run_case : runs) {
        std::vector<std::string> args = run_case.args;
        args.insert(args.end(), {"--format", "json"});
        const auto started = std::chrono::steady_clock::now();
        const testing::ChildResult run = RunChild(
            args, {"QUILLARK_ENDPOINTS=" + server.BaseUrl(), "XDG_CONFIG_HOME=" + run_case.config});
        const auto took = std::chrono::steady_clock::now() - started;
        std::fprintf(stderr, "exit %d\n%s%s", run.exit_code, run.output.c_str(),
                     run.errors.c_str());
        CHILD_CHECK(run.exit_code == 0);
        std::map<std::string, Json> rows = RowsByHost(run.output);
        CHILD_CHECK(rows.size() == 4);
        CHILD_CHECK(ShowsLatency(rows[kListening]) && ShowsLatency(rows[kRefusing]));
        CHILD_CHECK(Unanswered(rows[kDropping]));
        for (const char* host : {kListening, kRefusing, kDropping}) {
            CHILD_CHECK(rows[host]["statistics"]["sent"] == run_case.count);
        }
        CHILD_CHECK(rows[kListening]["statistics"]["received"] == run_case.count);
        CHILD_CHECK(rows[kRefusing]["statistics"]["received"] == run_case.count);
        CHILD_CHECK(rows[kDropping]["statistics"]["received"] == 0);
        // Chosen, not decided by `auto`: nothing said about it.
        CHILD_CHECK(run.errors.find("测速方式") == std::string::npos);
        CHILD_CHECK(took >= 2s && took < 10s);
    }
    std::filesystem::remove_all(settings);
    return kChildOk;
}

// An unprivileged user without the right to send echoes runs quillark-cli
// with no probe options: TCP connects to port 443 measure the hosts, and
// standard error says so, why, and how to have ICMP instead.
int AnUnprivilegedUserGetsTcpAndIsToldSo() {
    if (!IsolatedNetwork::Enter() || !IsolatedNetwork::AllowPingSockets(false) ||
        !ListenOn(kListening, 443)) {
        return kChildSetupFailed;
    }
    FixtureServer server(QUILLARK_TEST_DATA "/e2e");
    if (server.BaseUrl().empty()) {
        return kChildSetupFailed;
    }
    // As "nobody": no CAP_NET_RAW, and outside the namespace's ping groups.
    const testing::ChildResult run =
        RunChild({"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                  QUILLARK_CLI_BINARY, "--once", "--format", "json"},
                 {"QUILLARK_ENDPOINTS=" + server.BaseUrl(), "XDG_CONFIG_HOME=/nonexistent"});
    std::fprintf(stderr, "exit %d\n%s%s", run.exit_code, run.output.c_str(), run.errors.c_str());
    CHILD_CHECK(run.exit_code == 0);
    std::map<std::string, Json> rows = RowsByHost(run.output);
    CHILD_CHECK(rows.size() == 4);
    for (const char* host : {kListening, kRefusing, kDropping}) {
        CHILD_CHECK(ShowsLatency(rows[host]));
    }
    const std::string told =
        "quillark-cli: 测速方式: TCP 443 端口 (自动选择: 没有发送 ICMP 回显请求的权限, 改用 TCP "
        "连接测速; 如要用 ICMP: 允许所有用户 ping: sudo sysctl -w "
        "net.ipv4.ping_group_range=\"0 2147483647\"; 或只允许本程序: sudo setcap cap_net_raw+ep ";
    CHILD_CHECK(run.errors.starts_with(told));
    // Said once, and no complaint that echoes cannot be sent.
    CHILD_CHECK(run.errors.find("测速方式", told.size()) == std::string::npos);
    CHILD_CHECK(run.errors.find("无法测量延迟") == std::string::npos);
    return kChildOk;
}

// Echoes allowed but never answered: `auto` goes by permission, so it keeps
// ICMP (and says so), and no region answers.
int IcmpSwitchedOffKeepsIcmpUnderAuto() {
    if (!IsolatedNetwork::Enter() || !IsolatedNetwork::IgnoreEchoRequests() ||
        !ListenOn(kListening, 443)) {
        return kChildSetupFailed;
    }
    FixtureServer server(QUILLARK_TEST_DATA "/e2e");
    if (server.BaseUrl().empty()) {
        return kChildSetupFailed;
    }
    const testing::ChildResult run =
        RunChild({QUILLARK_CLI_BINARY, "--once", "--format", "json", "--timeout", "0.5"},
                 {"QUILLARK_ENDPOINTS=" + server.BaseUrl(), "XDG_CONFIG_HOME=/nonexistent"});
    std::fprintf(stderr, "exit %d\n%s%s", run.exit_code, run.output.c_str(), run.errors.c_str());
    CHILD_CHECK(run.exit_code == 4);  // no region answered
    std::map<std::string, Json> rows = RowsByHost(run.output);
    CHILD_CHECK(rows.size() == 4);
    for (const char* host : {kListening, kRefusing, kDropping}) {
        CHILD_CHECK(Unanswered(rows[host]));
        CHILD_CHECK(rows[host]["statistics"]["sent"] == 1);
    }
    CHILD_CHECK(run.errors.starts_with(
        "quillark-cli: 测速方式: ICMP (自动选择: 本程序可以发送 ICMP 回显请求)\n"));
    return kChildOk;
}

class ProbeEndToEnd : public ::testing::TestWithParam<std::pair<const char*, int (*)()>> {};

TEST_P(ProbeEndToEnd, InAnIsolatedNetwork) {
    SKIP_WITHOUT_ISOLATED_NETWORK();
    EXPECT_EXIT(std::_Exit(GetParam().second()), ::testing::ExitedWithCode(kChildOk), "");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProbeEndToEnd,
    ::testing::Values(
        std::pair{"TcpMeasuresListeningAndRefusingAndNotDroppingHosts",
                  &TcpMeasuresListeningAndRefusingAndNotDroppingHosts},
        std::pair{"AnUnprivilegedUserGetsTcpAndIsToldSo", &AnUnprivilegedUserGetsTcpAndIsToldSo},
        std::pair{"IcmpSwitchedOffKeepsIcmpUnderAuto", &IcmpSwitchedOffKeepsIcmpUnderAuto}),
    [](const auto& param_info) { return std::string(param_info.param.first); });

}  // namespace
}  // namespace quillark
