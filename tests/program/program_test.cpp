/*
 * Drives Program against a local RegionService, which serves a catalogue, a location lookup per
 * host and three status resources. The tests check the program's status, board, request counts and
 * history bound. Tests that change the process's network or socket rights run their body as a
 * function that returns an exit code inside EXPECT_EXIT. That keeps the change in a child process,
 * and the parent checks only the code. When the text is wrong, the body prints what it found to
 * stderr.
 */
#include "program/program.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "platform/net/isolated_network.h"
#include "platform/net/system_network_probe.h"
#include "support/child_check.h"
#include "support/endpoints_at.h"
#include "support/region_service.h"

namespace quillark {
namespace {

using namespace std::chrono_literals;
using Phase = ProgramStatus::Phase;

TEST(Program, APassWhileTheCatalogueIsMissingFetchesItAgainFirst) {
    constexpr int kRegions = 5;
    // Long enough that the threads of the first pass and the lookups overlap on a
    // busy machine.
    testing::RegionService service(kRegions, 400ms);
    // The catalogue answers HTTP 503, so the first load ends with an empty list.
    service.SetCatalogueDown(true);
    Program program(service.MakeEndpoints());

    program.LoadServerList();
    ASSERT_TRUE(program.WaitUntilSettled(30s));
    ProgramStatus status = program.Status();
    EXPECT_TRUE(status.catalogue_failed);
    EXPECT_EQ(status.catalogue_failure, "无法下载服务器列表: 服务器回应 HTTP 503 (" +
                                            service.MakeEndpoints().catalogue + ")");
    EXPECT_EQ(status.phase, Phase::kIdle);
    EXPECT_TRUE(program.Board().Ids().empty());
    EXPECT_EQ(service.server().Requests(), 1);  // no status requests for an empty list

    service.SetCatalogueDown(false);
    // A pass started while the list is empty downloads the catalogue again before it locates and
    // measures.
    program.StartTestPass();
    ASSERT_TRUE(program.WaitUntilSettled(30s));
    status = program.Status();
    EXPECT_FALSE(status.catalogue_failed);
    EXPECT_EQ(status.catalogue_failure, "");
    EXPECT_EQ(status.hosts_located, kRegions);
    EXPECT_EQ(status.hosts_to_locate, kRegions);
    EXPECT_EQ(status.phase, Phase::kIdle);
    const BoardSnapshot board = program.Board().Snapshot();
    ASSERT_EQ(board.regions.size(), static_cast<size_t>(kRegions));
    for (const auto& region : board.regions) {
        EXPECT_EQ(region->state_label, "正常");
        EXPECT_EQ(region->state, AdvertisedState::kNormal);
    }
    // The catalogue, a location per region, the three status resources; the
    // first pass's status requests ran with the location requests.
    EXPECT_EQ(service.server().Requests(), 1 + 1 + kRegions + 3);
    // The count is 1 + 1 + 5 + 3 = 10 requests. The peak of 8 in flight is the five lookups plus
    // the three status requests open together, which the 400 ms reply delay makes observable.
    EXPECT_EQ(service.server().PeakInFlight(), kRegions + 3);

    // With the list in place a pass reads only the status resources.
    program.StartTestPass();
    ASSERT_TRUE(program.WaitUntilSettled(30s));
    EXPECT_EQ(service.server().Requests(), 1 + 1 + kRegions + 3 + 3);
}

// Region 2's name goes to a name server that never answers: the other
// regions are located and measured while that name is still out, and its
// own row waits alone.
int ASilentNameHoldsBackOnlyItsOwnRow() {
    // A negative result means the silent name server could not be set up, which is reported with
    // its own exit code.
    if (testing::IsolatedNetwork::UseSilentNameServer() < 0) {
        return testing::kChildSetupFailed;
    }
    constexpr int kRegions = 4;
    constexpr int kSilent = 2;
    testing::RegionService service(kRegions, 0ms);
    // Region 2 alone gets a name that must be resolved, so only its lookup waits on the silent
    // server.
    service.SetHost(kSilent, "region2.test");
    Program program(service.MakeEndpoints());
    program.LoadServerList();

    // True once every row but region2.test has a measured outcome and a location that no longer
    // starts with the pending text; with four regions, that is three rows.
    const auto others_done = [&](const BoardSnapshot& board) {
        int done = 0;
        for (const auto& region : board.regions) {
            done += region->host != "region2.test" &&
                            region->outcome != LatencyState::kNotMeasured &&
                            !region->location.starts_with("正在查询")
                        ? 1
                        : 0;
        }
        return done == kRegions - 1;
    };
    // Well inside the name's time-out of ten seconds.
    const auto deadline = std::chrono::steady_clock::now() + 8s;
    // Polls every 20 ms; on timeout the loop falls through to the check below, which then fails
    // the child.
    while (!others_done(program.Board().Snapshot()) &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(20ms);
    }
    const BoardSnapshot board = program.Board().Snapshot();
    CHILD_CHECK(others_done(board));
    for (const auto& region : board.regions) {
        if (region->host == "region2.test") {
            CHILD_CHECK(region->address.empty());
            CHILD_CHECK(region->outcome == LatencyState::kNotMeasured);
            CHILD_CHECK(region->location.starts_with("正在查询"));
        } else {
            CHILD_CHECK(region->outcome == LatencyState::kAnswered);
            CHILD_CHECK(region->location.starts_with("中国 - 城市"));
        }
    }
    return testing::kChildOk;  // the program's end cancels the query still out
}

TEST(Program, ASilentNameHoldsBackOnlyItsOwnRow) {
    SKIP_WITHOUT_ISOLATED_NETWORK();
    // std::_Exit ends the child with the body's code, without running exit handlers or static
    // destructors.
    EXPECT_EXIT(std::_Exit(ASilentNameHoldsBackOnlyItsOwnRow()),
                ::testing::ExitedWithCode(testing::kChildOk), "");
}

TEST(Program, EachProgramKeepsTheStatusTablesOfItsOwnFetches) {
    testing::RegionService service(3, 0ms);
    Program loaded(service.MakeEndpoints());
    // Never loaded; its tables must stay empty while the other program's fill, so no table is
    // shared between the two programs.
    const Program idle(service.MakeEndpoints());
    EXPECT_TRUE(loaded.StatusTables().Snapshot()->server_info.empty());

    loaded.LoadServerList();
    ASSERT_TRUE(loaded.WaitUntilSettled(30s));

    EXPECT_FALSE(loaded.StatusTables().Snapshot()->server_info.empty());
    EXPECT_TRUE(idle.StatusTables().Snapshot()->server_info.empty());
    EXPECT_TRUE(idle.StatusTables().Snapshot()->status_query.empty());
}

TEST(Program, StatusShowsTheCatalogueDownloadWhileItRuns) {
    testing::RegionService service(2, 400ms);
    Program program(service.MakeEndpoints());
    EXPECT_EQ(program.Status().phase, Phase::kStarting);

    // LoadServerList runs on its own thread so that the phases can be read while it works; the 400
    // ms reply delay holds each phase long enough to see.
    std::thread loader([&] { program.LoadServerList(); });
    // The server counts the catalogue request when it arrives, while its reply is still delayed,
    // so the phase is still the download.
    while (service.server().Requests() < 1) {
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_EQ(program.Status().phase, Phase::kDownloadingCatalogue);
    // The second request is the first location lookup, so the catalogue is in and locating has
    // begun, with neither of the two hosts done yet.
    while (service.server().Requests() < 2) {
        std::this_thread::sleep_for(1ms);
    }
    const ProgramStatus locating = program.Status();
    EXPECT_EQ(locating.phase, Phase::kLocatingHosts);
    EXPECT_EQ(locating.hosts_to_locate, 2);
    EXPECT_EQ(locating.hosts_located, 0);
    loader.join();
    ASSERT_TRUE(program.WaitUntilSettled(30s));
    EXPECT_EQ(program.Status().phase, Phase::kIdle);
}

// Child exit codes of the ICMP-rights check.
constexpr int kChildOk = 0;
constexpr int kChildSetupFailed = 10;
constexpr int kChildWrongText = 11;

int EchoProblemNamesTheFixes() {
    // Takes away both ping sockets and the raw-socket capability, so that neither kind of ICMP
    // socket can be opened.
    if (!testing::IsolatedNetwork::Enter() || !testing::IsolatedNetwork::AllowPingSockets(false) ||
        !testing::IsolatedNetwork::DropRawSocketCapability()) {
        return kChildSetupFailed;
    }
    const std::string problem = SystemNetworkProbe::EchoPermissionProblem();
    // The path of the running test binary, which the setcap fix must name as its last words.
    const std::string program = std::filesystem::read_symlink("/proc/self/exe").string();
    // The text must hold the sysctl fix, end with the setcap fix for this binary, and fit on one
    // line.
    const bool names_fixes =
        problem.find("sudo sysctl -w net.ipv4.ping_group_range=\"0 2147483647\"") !=
            std::string::npos &&
        problem.ends_with("sudo setcap cap_net_raw+ep " + program) &&
        problem.find("\n") == std::string::npos;
    if (!names_fixes) {
        std::fprintf(stderr, "%s\n", problem.c_str());
        return kChildWrongText;
    }
    return kChildOk;
}

// By default the history keeps a day of samples at the interval chosen,
// never fewer than before; a bound the user set stays as set.
TEST(Program, TheHistoryBoundFollowsTheIntervalUnlessTheUserSetIt) {
    // Trace of the default case: the bound starts at 1 440, and 60 s gives 86 400 / 60 = 1 440.
    // Then 10 s gives 8 640. Neither 0 s nor 30 s (2 880) raises it, so it stays at 8 640. Then 5
    // s raises it to 17 280, and 60 s leaves it there.
    const Endpoints endpoints = testing::EndpointsAt("http://127.0.0.1:9");
    const struct {
        std::optional<std::size_t> set;
        std::vector<std::pair<int, std::size_t>> intervals;  // chosen, bound after
    } cases[] = {
        {std::nullopt,
         {{0, 1'440},
          {60, 1'440},
          {10, 8'640},
          {0, 8'640},
          {30, 8'640},
          {5, 17'280},
          {60, 17'280}}},
        {100, {{0, 100}, {5, 100}, {60, 100}}},
        {0, {{5, 0}}},
    };
    for (const auto& c : cases) {
        // The second argument is the user's bound; an empty optional leaves the bound to the
        // interval, and a set value, even 0, is kept.
        Program program(endpoints, c.set);
        for (const auto& [seconds, bound] : c.intervals) {
            program.IntervalChosen(seconds);
            EXPECT_EQ(program.History().Capacity(), bound)
                << c.set.value_or(999) << " after " << seconds;
        }
    }
}

TEST(ProgramIcmpProblem, WithoutEitherSocketKindItGivesBothFixesWithTheRealPath) {
    SKIP_WITHOUT_ISOLATED_NETWORK();
    EXPECT_EXIT(std::_Exit(EchoProblemNamesTheFixes()), ::testing::ExitedWithCode(kChildOk), "");
}

// Without either socket kind: by default the passes connect by TCP and the
// status says so and why, not that nothing can be measured; told to send
// echoes, the status gives the fix as a problem.
int WithoutIcmpRightsAutoMeasuresByTcp() {
    if (!testing::IsolatedNetwork::Enter() || !testing::IsolatedNetwork::AllowPingSockets(false) ||
        !testing::IsolatedNetwork::DropRawSocketCapability()) {
        return kChildSetupFailed;
    }
    const Endpoints endpoints = testing::EndpointsAt("http://127.0.0.1:9");
    const Program automatic(endpoints);
    const ProgramStatus chosen = automatic.Status();
    ProbeSettings icmp;
    if (!icmp.SetOption("--probe", "icmp").Ok()) {
        return kChildSetupFailed;
    }
    const ProgramStatus told = Program(endpoints, 0, icmp).Status();
    const std::string& said = chosen.probe;
    // The automatic program must plan TCP connects, with no ICMP problem and a status that names
    // TCP port 443 and the missing echo rights. The program told to use ICMP keeps that method and
    // reports the problem instead.
    if (automatic.Plan().method != ProbeMethod::kTcpConnect ||
        chosen.probe_method != ProbeMethod::kTcpConnect || !chosen.icmp_problem.empty() ||
        !chosen.probe_chosen_automatically ||
        !said.starts_with("测速方式: TCP 443 端口 (自动选择: 没有发送 ICMP 回显请求的权限") ||
        told.probe_method != ProbeMethod::kIcmpEcho || told.icmp_problem.empty() ||
        told.probe_chosen_automatically) {
        std::fprintf(stderr, "%s\n", said.c_str());
        return kChildWrongText;
    }
    return kChildOk;
}

TEST(ProgramIcmpProblem, WithoutEitherSocketKindAutoMeasuresByTcpAndSaysWhy) {
    SKIP_WITHOUT_ISOLATED_NETWORK();
    EXPECT_EXIT(std::_Exit(WithoutIcmpRightsAutoMeasuresByTcp()),
                ::testing::ExitedWithCode(kChildOk), "");
}

TEST(ProgramIcmpProblem, EmptyWhenEchoesCanBeSent) {
    // Skipped where this process lacks the rights, since the problem text is expected to be empty
    // only when echoes can be sent.
    if (!SystemNetworkProbe::CanSendEchoes()) {
        GTEST_SKIP() << "this process may open neither ping nor raw ICMP sockets";
    }
    EXPECT_EQ(SystemNetworkProbe::EchoPermissionProblem(), "");
}

}  // namespace
}  // namespace quillark
