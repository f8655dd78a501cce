// The probe options and the settings file's [probe] section; what `auto`
// decides, in namespaces of the test's own where ICMP is allowed or not.
#include "latency/probe_settings.h"

#include <gtest/gtest.h>

#include "platform/net/icmp_echo_socket.h"
#include "platform/net/isolated_network.h"
#include "support/child_check.h"

namespace quillark {
namespace {

using namespace std::chrono_literals;
using testing::IsolatedNetwork;
using testing::kChildOk;
using testing::kChildSetupFailed;
using testing::kChildWrongResult;
using Choice = ProbeSettings::Choice;

TEST(ProbeSettings, OptionsTakeTheirValues) {
    const struct {
        const char* name;
        const char* value;
        Choice choice;
        std::uint16_t port;
        int count;
        std::chrono::milliseconds timeout;
    } cases[] = {
        {"--probe", "auto", Choice::kAuto, 443, 1, 10s},
        {"--probe", "icmp", Choice::kIcmp, 443, 1, 10s},
        {"--probe", "tcp", Choice::kTcp, 443, 1, 10s},
        {"--probe", "tcp:8443", Choice::kTcp, 8443, 1, 10s},
        {"--tcp-port", "1", Choice::kAuto, 1, 1, 10s},
        {"--tcp-port", "65535", Choice::kAuto, 65535, 1, 10s},
        {"--count", "100", Choice::kAuto, 443, 100, 10s},
        {"--timeout", "2", Choice::kAuto, 443, 1, 2s},
        {"--timeout", "0.25", Choice::kAuto, 443, 1, 250ms},
        {"--timeout", "3600", Choice::kAuto, 443, 1, 3600s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.value);
        ProbeSettings settings;
        ASSERT_TRUE(ProbeSettings::IsOption(c.name));
        const Result<void> set = settings.SetOption(c.name, c.value);
        ASSERT_TRUE(set.Ok()) << set.Reason();
        EXPECT_EQ(settings.choice(), c.choice);
        EXPECT_EQ(settings.tcp_port(), c.port);
        EXPECT_EQ(settings.count(), c.count);
        EXPECT_EQ(settings.timeout(), c.timeout);
    }
}

TEST(ProbeSettings, BadValuesAreRefusedNamingTheOption) {
    const struct {
        const char* name;
        const char* value;
    } cases[] = {
        {"--probe", "udp"},    {"--probe", "TCP"},       {"--probe", "tcp:0"},
        {"--probe", "tcp:"},   {"--probe", "tcp:70000"}, {"--probe", "icmp:7"},
        {"--probe", ""},       {"--tcp-port", "0"},      {"--tcp-port", "70000"},
        {"--tcp-port", "80x"}, {"--tcp-port", "-1"},     {"--count", "0"},
        {"--count", "-1"},     {"--count", "101"},       {"--count", "2.5"},
        {"--timeout", "-1"},   {"--timeout", "0"},       {"--timeout", "0.0001"},
        {"--timeout", "3601"}, {"--timeout", "nan"},     {"--timeout", "inf"},
        {"--timeout", "1e3"},  {"--timeout", ""},        {"--timeout", "10s"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " \"" + c.value + "\"");
        ProbeSettings settings;
        const Result<void> set = settings.SetOption(c.name, c.value);
        ASSERT_FALSE(set.Ok());
        EXPECT_EQ(set.Reason().rfind(std::string(c.name) + " takes ", 0), 0u) << set.Reason();
        EXPECT_NE(set.Reason().find(std::string("\"") + c.value + "\""), std::string::npos)
            << set.Reason();
        // Nothing is half taken.
        EXPECT_EQ(settings.choice(), Choice::kAuto);
        EXPECT_EQ(settings.tcp_port(), ProbePlan::kDefaultTcpPort);
        EXPECT_EQ(settings.count(), 1);
        EXPECT_EQ(settings.timeout(), 10s);
    }
    EXPECT_FALSE(ProbeSettings::IsOption("--port"));
}

TEST(ProbeSettings, TheSettingsFilesProbeSectionWithTheCommandLineOverIt) {
    const std::string text =
        "[endpoints]\n"
        "endpoints = http://127.0.0.1:8080\n"
        "count = 9\n"  // the endpoints reader's to judge, not a probe key
        "[Probe]\n"
        "  probe = tcp:8443  \n"
        "count=3\n"
        "; a comment\n"
        "timeout = 2.5\n"
        "[other]\n"
        "probe = udp\n";
    ProbeSettings settings;
    const Result<void> assembled = settings.Assemble(text, "/home/u/.config/quillark/quillark.ini",
                                                     {{"--count", "5"}, {"--tcp-port", "9000"}});
    ASSERT_TRUE(assembled.Ok()) << assembled.Reason();
    EXPECT_EQ(settings.choice(), Choice::kTcp);
    EXPECT_EQ(settings.tcp_port(), 9000);
    EXPECT_EQ(settings.count(), 5);
    EXPECT_EQ(settings.timeout(), 2500ms);

    ProbeSettings no_file;
    ASSERT_TRUE(no_file.Assemble(std::nullopt, "", {{"--probe", "icmp"}}).Ok());
    EXPECT_EQ(no_file.choice(), Choice::kIcmp);
}

TEST(ProbeSettings, ABadSettingsLineIsNamedWithFileLineAndKey) {
    const std::string path = "/cfg/quillark.ini";
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"[probe]\nprobe = udp\n",
         "/cfg/quillark.ini, line 2 (probe) takes auto, icmp, tcp or tcp:PORT"},
        {"[probe]\ntcp-port = 0\n", "/cfg/quillark.ini, line 2 (tcp-port) takes a port"},
        {"[probe]\ncount = 0\n", "/cfg/quillark.ini, line 2 (count) takes a whole number"},
        // A byte-order mark before the section's header hides nothing.
        {"\xEF\xBB\xBF[probe]\ncount = 0\n",
         "/cfg/quillark.ini, line 2 (count) takes a whole number"},
        {"[probe]\n\ntimeout = -1\n", "/cfg/quillark.ini, line 3 (timeout) takes seconds"},
        {"[probe]\ncount = 2\ncount = 3\n",
         "/cfg/quillark.ini, line 3: \"count\" is given twice, on lines 2 and 3"},
        {"[probe]\nspeed = 3\n", "/cfg/quillark.ini, line 2 (speed): unknown key \"speed\""},
        {"[probe]\ncount\n", "/cfg/quillark.ini, line 2: expected KEY = VALUE"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        ProbeSettings settings;
        const Result<void> assembled = settings.Assemble(std::string(c.text), path, {});
        ASSERT_FALSE(assembled.Ok());
        EXPECT_EQ(assembled.Reason().rfind(c.error, 0), 0u) << assembled.Reason();
    }
    // A bad option after a good file.
    ProbeSettings settings;
    const Result<void> assembled =
        settings.Assemble(std::string("[probe]\ncount = 2\n"), path, {{"--timeout", "-1"}});
    ASSERT_FALSE(assembled.Ok());
    EXPECT_EQ(assembled.Reason().rfind("--timeout takes ", 0), 0u) << assembled.Reason();
}

TEST(ProbeSettings, ExplicitChoicesAndTheirWords) {
    ProbeSettings settings;
    ASSERT_TRUE(
        settings.Assemble(std::nullopt, "", {{"--probe", "tcp:8443"}, {"--count", "3"}}).Ok());
    const ProbePlan tcp = settings.Resolve();
    EXPECT_EQ(tcp.method, ProbeMethod::kTcpConnect);
    EXPECT_EQ(tcp.tcp_port, 8443);
    EXPECT_EQ(tcp.count, 3);
    EXPECT_EQ(ProbeSettings::InUse(tcp), "TCP 8443 端口, 每轮 3 次");
    // Chosen by the user: no reason given.
    EXPECT_EQ(settings.Describe(tcp), "测速方式: TCP 8443 端口, 每轮 3 次");

    ASSERT_TRUE(settings.SetOption("--probe", "icmp").Ok());
    const ProbePlan icmp = settings.Resolve();
    EXPECT_EQ(icmp.method, ProbeMethod::kIcmpEcho);
    EXPECT_EQ(icmp.Request(2).port, 0);
    EXPECT_EQ(icmp.Request(2).delay, 10ms);
    EXPECT_EQ(ProbeSettings::InUse(icmp), "ICMP, 每轮 3 次");
}

// `auto` without the right to send echoes (no ping group, no CAP_NET_RAW).
int AutoWithoutIcmpRights() {
    if (!IsolatedNetwork::Enter() || !IsolatedNetwork::AllowPingSockets(false) ||
        !IsolatedNetwork::DropRawSocketCapability()) {
        return kChildSetupFailed;
    }
    const ProbeSettings settings;
    const ProbePlan plan = settings.Resolve();
    CHILD_CHECK(plan.method == ProbeMethod::kTcpConnect);
    CHILD_CHECK(plan.tcp_port == ProbePlan::kDefaultTcpPort);
    const std::string said = settings.Describe(plan);
    std::fprintf(stderr, "%s\n", said.c_str());
    CHILD_CHECK(said.starts_with("测速方式: TCP 443 端口 (自动选择: 没有发送 ICMP 回显请求的权限"));
    CHILD_CHECK(said.find("ping_group_range") != std::string::npos);
    CHILD_CHECK(said.find("setcap cap_net_raw+ep") != std::string::npos);
    return kChildOk;
}

// `auto` where echoes may be sent but no host answers them: still ICMP, as
// `auto` goes by permission, not by what answers.
int AutoWithIcmpRightsButNoAnswers() {
    if (!IsolatedNetwork::Enter() || !IsolatedNetwork::AllowPingSockets(true) ||
        !IsolatedNetwork::IgnoreEchoRequests()) {
        return kChildSetupFailed;
    }
    const ProbeSettings settings;
    const ProbePlan plan = settings.Resolve();
    CHILD_CHECK(plan.method == ProbeMethod::kIcmpEcho);
    const std::string said = settings.Describe(plan);
    std::fprintf(stderr, "%s\n", said.c_str());
    CHILD_CHECK(said == "测速方式: ICMP (自动选择: 本程序可以发送 ICMP 回显请求)");
    return kChildOk;
}

TEST(ProbeSettingsAuto, ChoosesByPermissionNotByReachability) {
    SKIP_WITHOUT_ISOLATED_NETWORK();
    EXPECT_EXIT(std::_Exit(AutoWithoutIcmpRights()), ::testing::ExitedWithCode(kChildOk), "");
    EXPECT_EXIT(std::_Exit(AutoWithIcmpRightsButNoAnswers()), ::testing::ExitedWithCode(kChildOk),
                "");
}

}  // namespace
}  // namespace quillark
