// The whole program against the fixture server: the headless front end's TSV
// of a crafted catalogue and its metrics server, with real HTTP and real
// echoes to loopback hosts.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "child_process.h"
#include "platform/net/system_network_probe.h"
#include "support/tsv_reader.h"

namespace quillark {
namespace {

using namespace std::chrono_literals;
using testing::FixtureServer;
using testing::RunChild;
using testing::TsvReader;
using Json = nlohmann::json;
using Clock = std::chrono::steady_clock;

// Splits on '\n' with std::getline, so a final newline adds no empty last element: "a\nb\n" gives
// two lines, and empty text gives none.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

TEST(HeadlessEndToEnd, OncePrintsTheSortedListOfTheFirstPass) {
    // Round-trip times and the three loopback rows depend on real echoes, so the test is skipped
    // rather than failed where this process may not send them.
    if (!SystemNetworkProbe::CanSendEchoes()) {
        GTEST_SKIP() << "no ICMP echoes for this process (run as root or widen ping_group_range)";
    }
    // BaseUrl stays empty unless the server printed a "listening PORT" line, so the assertion
    // below stops the test before the program is pointed at nothing.
    FixtureServer server(QUILLARK_TEST_DATA "/e2e");
    ASSERT_FALSE(server.BaseUrl().empty());
    // The program is told where its endpoints are only through this environment entry, which names
    // the fixture server's base URL.
    testing::ChildResult run =
        RunChild({QUILLARK_BINARY, "--headless", "--once", "--format", "tsv"},
                 {"QUILLARK_ENDPOINTS=" + server.BaseUrl()});
    // One of the four regions cannot be measured and the exit is still 0. The test below, where no
    // region can be measured, expects 4.
    ASSERT_EQ(run.exit_code, 0) << run.output;

    // Latencies vary; everything else is exact. Sorted by display name.
    const TsvReader tsv(run.output);
    // rtt_ms sits between address and state. That is why the expected rows below leave it out and
    // check it on its own.
    EXPECT_EQ(tsv.header, (std::vector<std::string>{"server", "region", "host", "address", "rtt_ms",
                                                    "state", "location"}));
    EXPECT_TRUE(tsv.malformed.empty()) << run.output;
    // Rows in the order server, region, host, address, state, location. The unresolvable host has
    // an empty address, and the last row's location is whatever the program writes when its lookup
    // fails.
    const std::vector<std::vector<std::string>> expected = {
        {"电信01区", "艾欧尼亚", "127.0.0.3", "127.0.0.3", "正常",
         "中国华东 - 浙江省杭州市西湖区电信"},
        {"电信02区", "祖安", "127.0.0.2", "127.0.0.2", "拥挤", "中国 - 天津市天津市联通"},
        {"电信19区", "均衡教派", "127.0.0.4", "127.0.0.4", "停机", "中国 - "},
        {"网通10区", "德玛西亚", "no-such-host.invalid", "", "满载", "获取地理位置失败!"},
    };
    // Asserted before the loop so that records[i] below never indexes past the end.
    ASSERT_EQ(tsv.records.size(), expected.size()) << run.output;
    for (size_t i = 0; i < expected.size(); ++i) {
        const auto& record = tsv.records[i];
        EXPECT_EQ((std::vector<std::string>{record.at("server"), record.at("region"),
                                            record.at("host"), record.at("address"),
                                            record.at("state"), record.at("location")}),
                  expected[i]);
        // Milliseconds to the microsecond for the loopback hosts, empty for
        // the one that could not be measured.
        if (record.at("address").empty()) {
            EXPECT_EQ(record.at("rtt_ms"), "");
        } else {
            // Whole milliseconds with up to three decimals. For example "12" and "0.042" match,
            // but "0.0421" and ".5" do not.
            EXPECT_TRUE(std::regex_match(record.at("rtt_ms"), std::regex(R"(\d+(\.\d{1,3})?)")))
                << record.at("rtt_ms");
        }
    }
    // The region that could not be measured is not passed over in silence.
    EXPECT_NE(run.errors.find("1 个区无法测速 (共 4 个): 网通10区  保留的无效域名 (.invalid)"),
              std::string::npos)
        << run.errors;
}

// A copy of the fixture folder whose catalogue names only .invalid hosts. None resolves, so the
// run lists four rows with nothing measured.
TEST(HeadlessEndToEnd, OnceExitsFourWhenNoRegionCouldBeMeasured) {
    // The fixture's catalogue with every host under .invalid.
    const std::string dir =
        ::testing::TempDir() + "quillark_unmeasurable_" + std::to_string(getpid());
    std::filesystem::create_directories(dir);
    // Every fixture file is copied so the server serves the same data except for the rewritten
    // catalogue.
    for (const auto& entry : std::filesystem::directory_iterator(QUILLARK_TEST_DATA "/e2e")) {
        std::filesystem::copy_file(entry.path(),
                                   std::filesystem::path(dir) / entry.path().filename(),
                                   std::filesystem::copy_options::overwrite_existing);
    }
    // The catalogue is read whole as bytes and then rewritten in place.
    std::ifstream in(dir + "/gameserver.json", std::ios::binary);
    std::string catalogue((std::istreambuf_iterator<char>(in)), {});
    // Closed before the same path is reopened for writing below.
    in.close();
    catalogue =
        std::regex_replace(catalogue, std::regex(R"re("127\.0\.0\.(\d)")re"), "\"host$1.invalid\"");
    // The temporary stream writes and closes at the end of this statement, so the file is complete
    // before the server is started over the folder.
    std::ofstream(dir + "/gameserver.json", std::ios::binary) << catalogue;

    FixtureServer server(dir);
    ASSERT_FALSE(server.BaseUrl().empty());
    testing::ChildResult run =
        RunChild({QUILLARK_BINARY, "--headless", "--once", "--format", "tsv"},
                 {"QUILLARK_ENDPOINTS=" + server.BaseUrl()});
    // Removed straight after the run, before the ASSERT_EQ below can return early from the test
    // and leave the folder behind.
    std::filesystem::remove_all(dir);
    // 4 here means rows were listed but none could be measured.
    EXPECT_EQ(run.exit_code, 4) << run.output << run.errors;
    const TsvReader tsv(run.output);
    // Every region is still listed even though none could be measured.
    ASSERT_EQ(tsv.records.size(), 4u) << run.output;
    for (const auto& record : tsv.records) {
        EXPECT_TRUE(record.at("host").ends_with(".invalid")) << record.at("host");
        EXPECT_EQ(record.at("address"), "");
        EXPECT_EQ(record.at("rtt_ms"), "");
    }
    // The summary counts all four regions as unmeasurable, out of four.
    EXPECT_NE(run.errors.find("4 个区无法测速 (共 4 个)"), std::string::npos) << run.errors;
}

// Port 9 on loopback is used as an address where nothing answers, so the catalogue download itself
// fails.
TEST(HeadlessEndToEnd, AnUnreachableCatalogueIsReportedWithExitThree) {
    // Nothing listens on port 9 of loopback: no rows, the reason on standard
    // error with the address that failed, and exit 3 for --once.
    testing::ChildResult run =
        RunChild({QUILLARK_BINARY, "--headless", "--once", "--format", "json"},
                 {"QUILLARK_ENDPOINTS=http://127.0.0.1:9"});
    // Exit 3 with --once means the catalogue could not be had.
    EXPECT_EQ(run.exit_code, 3);
    // Parsing without exceptions returns a discarded value on bad input. The is_object check then
    // fails with the output shown, instead of the test throwing.
    const Json pass = Json::parse(run.output, nullptr, false);
    ASSERT_TRUE(pass.is_object()) << run.output;
    // The JSON pass is still printed, with an empty regions array and pass number 0.
    EXPECT_EQ(pass["regions"], Json::array());
    EXPECT_EQ(pass["pass"], 0);
    EXPECT_NE(run.errors.find("无法下载服务器列表"), std::string::npos) << run.errors;
    EXPECT_NE(run.errors.find("http://127.0.0.1:9"), std::string::npos) << run.errors;
}

// A status or location service that fails is named once on standard error,
// with its reason and address, while the list is still printed (and --once
// ends with exit 4: listed, but a source failed).
TEST(HeadlessEndToEnd, AFailedStatusOrLocationServiceIsNamedOnce) {
    // The catalogue comes from the fixture, so only the one source redirected in each case can
    // fail.
    FixtureServer server(QUILLARK_TEST_DATA "/e2e");
    ASSERT_FALSE(server.BaseUrl().empty());
    // Each case pairs the option that redirects one source to port 9 with the words its message
    // must contain.
    const struct {
        const char* option;
        const char* words;
    } cases[] = {{"--status-url", "无法读取大区状态"}, {"--location-url", "无法查询服务器位置"}};
    for (const auto& c : cases) {
        // Labels every failure in this iteration with the option under test.
        SCOPED_TRACE(c.option);
        testing::ChildResult run = RunChild({QUILLARK_BINARY, "--headless", "--once", "--format",
                                             "tsv", c.option, "http://127.0.0.1:9"},
                                            {"QUILLARK_ENDPOINTS=" + server.BaseUrl()});
        // 4 means the list was printed but a source failed, unlike 3 for a missing catalogue.
        EXPECT_EQ(run.exit_code, 4) << run.errors;  // --once with a failed source
        EXPECT_EQ(TsvReader(run.output).records.size(), 4u) << run.output;
        // Counts the lines of standard error that carry the source's words, to prove the failure
        // is reported exactly once.
        size_t mentions = 0;
        for (const std::string& line : Lines(run.errors)) {
            if (line.find(c.words) != std::string::npos) {
                ++mentions;
                EXPECT_NE(line.find("(http://127.0.0.1:9/"), std::string::npos) << line;
            }
        }
        // Exactly one mention, not one per region or per retry.
        EXPECT_EQ(mentions, 1u) << run.errors;
    }
}

// Help exits 0 and mentions --headless. An unknown --format value is a usage error, exit 2.
TEST(HeadlessEndToEnd, AnswersHelpAndRejectsBadArguments) {
    testing::ChildResult help = RunChild({QUILLARK_BINARY, "--help"});
    EXPECT_EQ(help.exit_code, 0);
    EXPECT_NE(help.output.find("--headless"), std::string::npos);
    testing::ChildResult bad = RunChild({QUILLARK_BINARY, "--headless", "--format", "xml"});
    EXPECT_EQ(bad.exit_code, 2);
}

TEST(HeadlessEndToEnd, OnceWithAFailedSourceSaysWhichAndExitsFour) {
    // Unlike the test above, this uses the command-line program, with both the "--opt value" and
    // "--opt=value" forms mixed in one call.
    FixtureServer server(QUILLARK_TEST_DATA "/e2e");
    ASSERT_FALSE(server.BaseUrl().empty());
    // The catalogue is served; nothing listens for the status and location
    // services (port 9 of loopback).
    testing::ChildResult run =
        RunChild({QUILLARK_CLI_BINARY, "--once", "--format=tsv", "--endpoints=" + server.BaseUrl(),
                  "--status-url", "http://127.0.0.1:9", "--location-url=http://127.0.0.1:9"});
    // Both status and location fail, and the exit is still the single value 4. Each failed source
    // is named separately below.
    EXPECT_EQ(run.exit_code, 4) << run.errors;
    // The list is printed all the same.
    EXPECT_EQ(TsvReader(run.output).records.size(), 4u) << run.output;
    EXPECT_NE(run.errors.find("无法读取大区状态"), std::string::npos) << run.errors;
    EXPECT_NE(run.errors.find("无法查询服务器位置"), std::string::npos) << run.errors;
}

// Every line of `text` fits 80 columns (the texts are ASCII).
bool FitsEightyColumns(const std::string& text) {
    // line.size() counts bytes, so the 80-column check holds only for ASCII text. A multibyte
    // UTF-8 character would count as more than one column.
    const std::vector<std::string> lines = Lines(text);
    return std::all_of(lines.begin(), lines.end(),
                       [](const std::string& line) { return line.size() <= 80; });
}

TEST(HeadlessEndToEnd, HelpAndVersionOfBothPrograms) {
    // The four ways to ask for help: long and short forms of the command-line program, the window
    // program, and the window program with --headless.
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{QUILLARK_CLI_BINARY, "--help"},
                                               {QUILLARK_CLI_BINARY, "-h"},
                                               {QUILLARK_BINARY, "--help"},
                                               {QUILLARK_BINARY, "--headless", "-h"}}) {
        const testing::ChildResult help =
            RunChild(args, {"QUILLARK_ENDPOINTS=", "XDG_CONFIG_HOME=/nonexistent"});
        // Uses only the first two arguments, so the last case is traced as its binary path plus
        // "--headless".
        SCOPED_TRACE(args[0] + " " + args[1]);
        EXPECT_EQ(help.exit_code, 0);
        EXPECT_TRUE(FitsEightyColumns(help.output)) << help.output;
        // Entries every help text must contain: both flag forms, the endpoint option, and the
        // exit-status section with its signal entry.
        for (const char* listed :
             {"-V, --version", "-h, --help", "--endpoints URL", "Exit status:", "128+N"}) {
            EXPECT_NE(help.output.find(listed), std::string::npos) << listed;
        }
    }
    // Only the window program's help lists --screenshot.
    EXPECT_NE(RunChild({QUILLARK_BINARY, "--help"}).output.find("--screenshot FILE"),
              std::string::npos);
    // Pairs each binary with the name it must print in its version line.
    for (const auto& [program, name] :
         {std::pair{QUILLARK_CLI_BINARY, "quillark-cli"}, std::pair{QUILLARK_BINARY, "quillark"}}) {
        for (const char* flag : {"-V", "--version"}) {
            const testing::ChildResult version = RunChild({program, flag});
            EXPECT_EQ(version.exit_code, 0);
            // regex_match must cover the whole output, and '.' does not match a newline. So the
            // output must be exactly one line, such as "quillark 1.4.2\n".
            EXPECT_TRUE(std::regex_match(version.output,
                                         std::regex(std::string(name) + R"( \d+\.\d+.*\n)")))
                << version.output;
        }
    }
}

TEST(HeadlessEndToEnd, ArgumentFormsAndTheirMessages) {
    // Nothing listens on port 9 of loopback: an accepted --once ends with 3.
    const std::string nowhere = "http://127.0.0.1:9";
    // Each case is an argument list, the exit status it must end with, and the start of its error
    // message.
    const struct {
        std::vector<std::string> args;
        int exit_code;
        const char* message;  // the start of the message after "PROGRAM: ", or ""
    } cases[] = {
        {{QUILLARK_CLI_BINARY, "--once", "--format=json", "--endpoints=" + nowhere}, 3, ""},
        {{QUILLARK_CLI_BINARY, "--once", "--format", "json", "--catalogue-url", nowhere, "--"},
         3,
         ""},
        {{QUILLARK_BINARY, "--headless", "--once", "--catalogue-url=" + nowhere}, 3, ""},
        {{QUILLARK_CLI_BINARY, "--interval=0"},
         2,
         "--interval takes a whole number of seconds from 1 to 86400, not \"0\""},
        {{QUILLARK_CLI_BINARY, "--format=xml"}, 2, "--format takes table, tsv or json"},
        {{QUILLARK_CLI_BINARY, "--once=yes"}, 2, "--once takes no value"},
        {{QUILLARK_CLI_BINARY, "--interval"}, 2, "--interval needs a value"},
        {{QUILLARK_CLI_BINARY, "--", "--once"}, 2, "unexpected argument \"--once\""},
        {{QUILLARK_CLI_BINARY, "list"}, 2, "unexpected argument \"list\""},
        {{QUILLARK_CLI_BINARY, "--verbose"}, 2, "unknown option --verbose"},
        {{QUILLARK_CLI_BINARY, "--screenshot", "x.png"},
         2,
         "--screenshot needs the window: run quillark --screenshot FILE"},
        {{QUILLARK_BINARY, "--headless", "--screenshot", "x.png"},
         2,
         "--screenshot needs the window: leave out --headless"},
        {{QUILLARK_CLI_BINARY, "--serve", "1.2.3.4.5:0"},
         2,
         "--serve: \"1.2.3.4.5\" is not an IPv4 address"},
        {{QUILLARK_CLI_BINARY, "--serve=0", "--once"}, 2, "--serve and --once exclude each other"},
        {{QUILLARK_CLI_BINARY, "--once", "--catalogue-url=http://h.example:8080?x=1"},
         2,
         "--catalogue-url: \"http://h.example:8080?x=1\" is not a usable address: the address "
         "may not hold a query"},
        {{QUILLARK_CLI_BINARY, "--probe", "udp"},
         2,
         "--probe takes auto, icmp, tcp or tcp:PORT (PORT from 1 to 65535), not \"udp\""},
        {{QUILLARK_CLI_BINARY, "--probe=tcp:70000"}, 2, "--probe takes auto, icmp, tcp"},
        {{QUILLARK_CLI_BINARY, "--tcp-port", "0"},
         2,
         "--tcp-port takes a port from 1 to 65535, not \"0\""},
        {{QUILLARK_CLI_BINARY, "--tcp-port=70000"},
         2,
         "--tcp-port takes a port from 1 to 65535, not \"70000\""},
        {{QUILLARK_CLI_BINARY, "--count", "0"},
         2,
         "--count takes a whole number of probes from 1 to 100, not \"0\""},
        {{QUILLARK_CLI_BINARY, "--timeout", "-1"},
         2,
         "--timeout takes seconds from 0.001 to 3600 (e.g. 2 or 0.5), not \"-1\""},
        {{QUILLARK_BINARY, "--headless", "--count=0"}, 2, "--count takes a whole number"},
        {{QUILLARK_BINARY, "--timeout", "-1"}, 2, "--timeout takes seconds"},
        {{QUILLARK_CLI_BINARY, "--history-samples", "100"},
         2,
         "--history-samples is for the window (quillark): the headless program keeps no samples"},
        {{QUILLARK_BINARY, "--headless", "--once", "--history-samples=100"},
         2,
         "--history-samples is for the window (quillark)"},
        {{QUILLARK_BINARY, "--history-samples", "0"},
         2,
         "--history-samples takes a whole number of samples from 1 to 1000000, not \"0\""},
        {{QUILLARK_BINARY, "--history-samples=1000001"},
         2,
         "--history-samples takes a whole number of samples from 1 to 1000000"},
        {{QUILLARK_BINARY, "--history-samples"}, 2, "--history-samples needs a value"},
        {{QUILLARK_BINARY, "--once"}, 2, "--once needs --headless"},
        {{QUILLARK_BINARY, "--catalogue-url"}, 2, "--catalogue-url needs a value"},
        {{QUILLARK_BINARY, "--screenshot=a.png", "stray"}, 2, "unexpected argument \"stray\""},
    };
    // Each row runs in isolation. The name used in messages comes from the binary path.
    for (const auto& c : cases) {
        // Any binary other than the window program is the command-line program.
        const std::string name = c.args[0] == QUILLARK_BINARY ? "quillark" : "quillark-cli";
        std::string command = name;
        // A readable command line for the failure trace, such as "quillark-cli --interval=0".
        for (size_t i = 1; i < c.args.size(); ++i) {
            command += " " + c.args[i];
        }
        SCOPED_TRACE(command);
        const testing::ChildResult run =
            RunChild(c.args, {"QUILLARK_ENDPOINTS=", "XDG_CONFIG_HOME=/nonexistent"});
        EXPECT_EQ(run.exit_code, c.exit_code) << run.errors;
        // An empty message marks the accepted rows. Those only have to reach their exit status, 3,
        // as the catalogue at port 9 fails.
        if (*c.message != '\0') {
            // rfind(..., 0) == 0 is a starts-with test. Standard error must begin with "NAME: "
            // and the message, not merely contain it.
            EXPECT_EQ(run.errors.rfind(name + ": " + c.message, 0), 0u) << run.errors;
            // A usage error is reported on one line and nothing else.
            EXPECT_EQ(Lines(run.errors).size(), 1u) << run.errors;
        }
    }
}

TEST(HeadlessEndToEnd, ABadProbeSettingEndsWithExitTwoNamingItsLine) {
    // mkdtemp replaces the trailing XXXXXX in place, so the string's own buffer is handed over
    // through data().
    std::string folder = ::testing::TempDir() + "quillark_e2e_XXXXXX";
    // mkdtemp returns null when no folder could be made.
    ASSERT_NE(mkdtemp(folder.data()), nullptr);
    // The settings file sits in a quillark folder under XDG_CONFIG_HOME. The runs below point that
    // variable at this temporary folder.
    const std::string path = folder + "/quillark/quillark.ini";
    std::filesystem::create_directories(folder + "/quillark");
    std::ofstream(path) << "[probe]\ncount = 3\nprobe = udp\n";
    // Both programs read the same settings file and must reject it the same way. The window
    // program is run with --headless.
    for (const char* program : {QUILLARK_CLI_BINARY, QUILLARK_BINARY}) {
        const testing::ChildResult run =
            RunChild({program, "--once", "--headless"},
                     {"QUILLARK_ENDPOINTS=", "XDG_CONFIG_HOME=" + folder});
        EXPECT_EQ(run.exit_code, 2);
        // The bad setting stops the run before anything is printed.
        EXPECT_EQ(run.output, "");
        // The message names the file path, the line number and the key, then the same range text
        // as the --probe option.
        EXPECT_NE(run.errors.find(": " + path +
                                  ", line 3 (probe) takes auto, icmp, tcp or tcp:PORT (PORT from 1 "
                                  "to 65535), not \"udp\"\n"),
                  std::string::npos)
            << run.errors;
    }
    // Cleaned up only after the loop. A failed ASSERT above would return before this line.
    std::filesystem::remove_all(folder);
}

TEST(HeadlessEndToEnd, AnUnusableSettingsFileEndsWithExitTwoNamingIt) {
    std::string folder = ::testing::TempDir() + "quillark_e2e_XXXXXX";
    ASSERT_NE(mkdtemp(folder.data()), nullptr);
    const std::string path = folder + "/quillark/quillark.ini";
    // Creates quillark.ini itself as a directory, so the path exists but is not a regular file.
    std::filesystem::create_directories(path);  // a directory where the file belongs
    const testing::ChildResult run = RunChild({QUILLARK_CLI_BINARY, "--once"},
                                              {"QUILLARK_ENDPOINTS=", "XDG_CONFIG_HOME=" + folder});
    // Removed before the assertions, which only record failures and do not return.
    std::filesystem::remove_all(folder);
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_EQ(run.output, "");
    // The whole of standard error is compared exactly, so any extra line fails the test.
    EXPECT_EQ(run.errors, "quillark-cli: " + path + ": the settings file is not a regular file\n");
}

// The window's history settings share the file: the headless program, which
// keeps no samples, still names a bad value there.
TEST(HeadlessEndToEnd, ABadHistorySettingEndsWithExitTwoNamingItsLineAndKey) {
    std::string folder = ::testing::TempDir() + "quillark_e2e_XXXXXX";
    ASSERT_NE(mkdtemp(folder.data()), nullptr);
    const std::string path = folder + "/quillark/quillark.ini";
    std::filesystem::create_directories(folder + "/quillark");
    std::ofstream(path) << "[endpoints]\nendpoints = http://127.0.0.1:9\n[history]\nsamples = -3\n";
    const testing::ChildResult run = RunChild({QUILLARK_CLI_BINARY, "--once"},
                                              {"QUILLARK_ENDPOINTS=", "XDG_CONFIG_HOME=" + folder});
    std::filesystem::remove_all(folder);
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_EQ(run.output, "");
    // The message names the line, the key with its section, the raw value, and the accepted range.
    EXPECT_EQ(run.errors, "quillark-cli: " + path +
                              ", line 4 (samples in [history]): \"-3\" is not a whole number of "
                              "samples from 1 to 1000000\n");
}

// quillark-cli --serve in the background; it is killed if a test ends before
// stopping it.
class ServingChild {
  public:
    // Standard error goes to an anonymous temporary file, whose descriptor is passed to
    // SpawnWithPipe, or -1 when tmpfile failed. Standard output comes back through out_fd_.
    ServingChild(const std::vector<std::string>& args, const std::vector<std::string>& env)
        : errors_(std::tmpfile()) {
        pid_ =
            testing::SpawnWithPipe(args, env, out_fd_, errors_ != nullptr ? fileno(errors_) : -1);
    }
    ~ServingChild() {
        // A child already reaped by StopWith is not signalled again. Otherwise SIGKILL and waitpid
        // make sure no process or zombie outlives the test.
        if (pid_ > 0 && !ended_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (out_fd_ >= 0) {
            close(out_fd_);
        }
        if (errors_ != nullptr) {
            std::fclose(errors_);
        }
    }
    ServingChild(const ServingChild&) = delete;
    ServingChild& operator=(const ServingChild&) = delete;

    // The first line of standard output, waiting up to `timeout` for it.
    std::string FirstLine(Clock::duration timeout) {
        // Returns whatever was read so far if the deadline passes, the pipe closes or poll fails.
        // An empty or partial line then fails the caller's regex.
        std::string line;
        const auto deadline = Clock::now() + timeout;
        pollfd readable{out_fd_, POLLIN, 0};
        char c = 0;
        // Polls in slices of 100 ms so the deadline is checked regularly. A negative poll result
        // ends the loop.
        while (Clock::now() < deadline && poll(&readable, 1, 100) >= 0) {
            // POLLHUP counts too. A closed pipe then makes read return 0 and ends the loop,
            // instead of looping until the deadline.
            if ((readable.revents & (POLLIN | POLLHUP)) == 0) {
                continue;
            }
            // Reads one byte at a time so nothing past the newline is taken from the pipe.
            if (read(out_fd_, &c, 1) != 1 || c == '\n') {
                break;
            }
            line += c;
        }
        return line;
    }

    // Sends `signal` and waits up to `timeout` for the end: its exit status,
    // or none when it was still running (or ended by a signal).
    std::optional<int> StopWith(int signal, Clock::duration timeout) {
        // The signal is sent once. The loop only waits for its effect.
        kill(pid_, signal);
        const auto deadline = Clock::now() + timeout;
        int status = 0;
        while (Clock::now() < deadline) {
            // WNOHANG lets the loop check the deadline every 10 ms instead of blocking in waitpid.
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                // Marks the child as reaped so the destructor neither kills it nor waits for it
                // again.
                ended_ = true;
                // Only a normal exit gives a value. A child ended by a signal gives nullopt, which
                // never equals the 0 the tests expect.
                return WIFEXITED(status) ? std::optional<int>(WEXITSTATUS(status)) : std::nullopt;
            }
            std::this_thread::sleep_for(10ms);
        }
        return std::nullopt;
    }

    // Reads the whole captured standard error from the start on each call, by rewinding the shared
    // temporary file first.
    std::string Errors() {
        std::string text;
        std::rewind(errors_);
        for (int c; (c = std::fgetc(errors_)) != EOF;) {
            text += static_cast<char>(c);
        }
        return text;
    }

  private:
    pid_t pid_ = -1;
    int out_fd_ = -1;
    // Null when tmpfile failed. The destructor closes it only when it is set.
    std::FILE* errors_;
    // Set once StopWith has reaped the child.
    bool ended_ = false;
};

// The strict checker's reading of a metrics page: its families with their
// samples, or null (with the checker's reasons in the test's failures).
Json CheckedFamilies(const std::string& page) {
    // The page is written to a file named with the process id for the checker binary, and removed
    // once the check has run.
    const std::string path =
        ::testing::TempDir() + "quillark_metrics_" + std::to_string(getpid()) + ".txt";
    std::ofstream(path, std::ios::binary) << page;
    testing::ChildResult check = RunChild({QUILLARK_EXPOSITION_CHECKER, path});
    std::remove(path.c_str());
    // EXPECT rather than ASSERT, so the caller still gets a value to work on, null when the
    // checker's output is not JSON.
    EXPECT_EQ(check.exit_code, 0) << check.errors << "\n" << page;
    const Json parsed = Json::parse(check.output, nullptr, false);
    // The checker's JSON output has a "families" array. A parse failure gives null, which holds no
    // samples.
    return parsed.is_discarded() ? Json() : parsed["families"];
}

// The samples named `name`, in order.
std::vector<Json> Samples(const Json& families, const std::string& name) {
    // Searches every family, so a name like quillark_probe_rtt_seconds_bucket is found within its
    // histogram's family. Order follows the page.
    std::vector<Json> samples;
    for (const Json& family : families) {
        for (const Json& sample : family["samples"]) {
            if (sample["name"] == name) {
                samples.push_back(sample);
            }
        }
    }
    return samples;
}

// The value of the sample `name` of `host` (and `le`, for a bucket).
Json HostValue(const Json& families, const std::string& name, const std::string& host,
               const std::string& le = "") {
    // The "le" label reads as "" when absent. With the default le of "", only non-bucket samples
    // match, and a bucket matches only when its bound is given.
    for (const Json& sample : Samples(families, name)) {
        if (sample["labels"]["host"] == host && sample["labels"].value("le", "") == le) {
            return sample["value"];
        }
    }
    // Null when the host has no such sample, so any comparison with a number then fails.
    return nullptr;
}

std::uint64_t Passes(const Json& families) {
    const std::vector<Json> passes = Samples(families, "quillark_passes_total");
    // Gives 0 when the counter is missing or appears more than once, which keeps the scrape loop
    // waiting.
    return passes.size() == 1 ? passes[0]["value"].get<std::uint64_t>() : 0;
}

// Every pass so far has ended for every region: its echo was sent and has
// ended, or could not be sent (no pass is under way).
bool EveryPassMeasuredEveryRegion(const Json& families) {
    // Each region has one sent-echoes sample, keyed by host.
    const std::vector<Json> sent = Samples(families, "quillark_probe_sent_total");
    const auto ended = [&](const Json& sample) {
        const std::string host = sample["labels"]["host"];
        const Json received = HostValue(families, "quillark_probe_received_total", host);
        const Json count = HostValue(families, "quillark_probe_rtt_seconds_count", host);
        const Json not_sent = HostValue(families, "quillark_probe_not_sent_total", host);
        // With 3 passes, a loopback host reads sent 3 + not sent 0 and the unresolvable host reads
        // sent 0 + not sent 3. Both equal 3. Received equal to the histogram count means every
        // answer has been recorded.
        return sample["value"].get<std::uint64_t>() + not_sent.get<std::uint64_t>() ==
                   Passes(families) &&
               received == count;
    };
    // A page from before any pass has no sent samples and does not count as finished.
    return !sent.empty() && std::all_of(sent.begin(), sent.end(), ended);
}

TEST(HeadlessEndToEnd, ServeGivesMetricsThatAddUpOverThePasses) {
    if (!SystemNetworkProbe::CanSendEchoes()) {
        GTEST_SKIP() << "no ICMP echoes for this process (run as root or widen ping_group_range)";
    }
    FixtureServer server(QUILLARK_TEST_DATA "/e2e");
    ASSERT_FALSE(server.BaseUrl().empty());
    // A one-second interval brings two passes within a few seconds of scraping.
    ServingChild serving({QUILLARK_CLI_BINARY, "--serve", "127.0.0.1:0", "--interval", "1"},
                         {"QUILLARK_ENDPOINTS=" + server.BaseUrl()});
    // The child's first line announces the address it listens on. Its port is chosen by the
    // system, hence ":0".
    const std::string line = serving.FirstLine(30s);
    std::smatch match;
    // Captures the port the child reports, which the client below connects to.
    ASSERT_TRUE(std::regex_match(line, match,
                                 std::regex(R"(listening on http://127\.0\.0\.1:(\d+)/metrics)")))
        << line << serving.Errors();
    httplib::Client client("127.0.0.1", std::stoi(match[1]));
    client.set_connection_timeout(5);
    client.set_read_timeout(5);

    // Scrape until two passes or more have ended, between passes.
    Json families;
    std::string content_type;
    // Scrapes until at least two passes have ended with no pass under way. A scrape during a pass
    // could catch its counters half updated.
    for (const auto deadline = Clock::now() + 60s; Clock::now() < deadline;) {
        const httplib::Result response = client.Get("/metrics");
        ASSERT_TRUE(response) << httplib::to_string(response.error());
        ASSERT_EQ(response->status, 200);
        content_type = response->get_header_value("Content-Type");
        families = CheckedFamilies(response->body);
        // Both conditions are needed. Two passes alone could still leave the second one
        // mid-flight.
        if (Passes(families) >= 2 && EveryPassMeasuredEveryRegion(families)) {
            break;
        }
        std::this_thread::sleep_for(100ms);
    }
    EXPECT_EQ(content_type, "text/plain; version=0.0.4; charset=utf-8");
    const std::uint64_t passes = Passes(families);
    // Checked again after the loop, since the 60-second deadline can end it without the break.
    ASSERT_GE(passes, 2u);
    ASSERT_TRUE(EveryPassMeasuredEveryRegion(families));

    // The four regions of the fixture, each with the state it advertises; the
    // loopback hosts answer every echo; to the host that does not resolve no
    // echo is ever sent, and every pass counts it as not sent.
    const struct {
        const char* host;
        const char* server;
        const char* state;
        bool answers;
    } regions[] = {{"127.0.0.3", "电信01区", "正常", true},
                   {"127.0.0.2", "电信02区", "拥挤", true},
                   {"127.0.0.4", "电信19区", "停机", true},
                   {"no-such-host.invalid", "网通10区", "满载", false}};
    // One sent-echoes sample per fixture region, so no extra or missing host slips past the loop
    // below.
    ASSERT_EQ(Samples(families, "quillark_probe_sent_total").size(), std::size(regions));
    for (const auto& region : regions) {
        SCOPED_TRACE(region.host);
        const Json received = HostValue(families, "quillark_probe_received_total", region.host);
        // Each loopback host answered one echo per pass. The unresolvable host received none.
        EXPECT_EQ(received, region.answers ? passes : 0u);
        EXPECT_EQ(HostValue(families, "quillark_probe_sent_total", region.host),
                  region.answers ? passes : 0u);
        EXPECT_EQ(HostValue(families, "quillark_probe_not_sent_total", region.host),
                  region.answers ? 0u : passes);
        // Loopback loses nothing; the name that does not resolve is counted
        // as such, not as lost echoes.
        EXPECT_EQ(HostValue(families, "quillark_echoes_lost_total", region.host), 0u);
        // Every pass fails to resolve the .invalid name once.
        EXPECT_EQ(HostValue(families, "quillark_resolve_failures_total", region.host),
                  region.answers ? 0u : passes);
        const Json count = HostValue(families, "quillark_probe_rtt_seconds_count", region.host);
        // Each received answer is recorded in the round-trip histogram exactly once.
        EXPECT_EQ(count, received);
        // Every answer lies at or under the first bound whose bucket holds
        // them all, so their sum lies at or under count times that bound.
        double bound = HUGE_VAL;
        // Buckets are cumulative. The first whose value equals count bounds every answer: with
        // count 3 and buckets 0.001→2, 0.005→3, the bound is 0.005 and the sum may be at most
        // 0.015.
        for (const Json& bucket : Samples(families, "quillark_probe_rtt_seconds_bucket")) {
            if (bucket["labels"]["host"] == region.host && bucket["value"] == count) {
                // std::stod also reads "+Inf" as infinity. The unresolvable host, with count 0,
                // matches its first bucket, so its bound stays finite and its sum must be 0.
                bound = std::stod(bucket["labels"]["le"].get<std::string>());  // "+Inf" too
                break;
            }
        }
        const double sum =
            HostValue(families, "quillark_probe_rtt_seconds_sum", region.host).get<double>();
        EXPECT_GE(sum, 0.0);
        EXPECT_LE(sum, count.get<double>() * bound);
        if (!region.answers) {
            // A host never measured has a last round-trip of NaN, which the checker's JSON carries
            // as the string "NaN".
            EXPECT_EQ(HostValue(families, "quillark_probe_last_rtt_seconds", region.host), "NaN");
        }
        bool state_found = false;
        // Passes when any state sample for the host names the advertised state with value 1.
        for (const Json& state : Samples(families, "quillark_region_state")) {
            state_found =
                state_found || (state["labels"]["host"] == region.host &&
                                state["labels"]["state"] == region.state && state["value"] == 1);
        }
        EXPECT_TRUE(state_found);
        // The server label is the display name without its padding.
        for (const Json& sample : Samples(families, "quillark_probe_sent_total")) {
            // Each region's server label is compared with its display name in the table above.
            if (sample["labels"]["host"] == region.host) {
                EXPECT_EQ(sample["labels"]["server"], region.server);
            }
        }
    }

    // Every source answered, and the passes have ended lately.
    for (const Json& source : Samples(families, "quillark_source_up")) {
        // 1 means the source answered on the latest pass.
        EXPECT_EQ(source["value"], 1) << source["labels"]["source"];
    }
    // Exactly three sources report, and all of them are up.
    EXPECT_EQ(Samples(families, "quillark_source_up").size(), 3u);
    // Wall-clock seconds since the epoch, the same scale as the timestamp gauge.
    const double now =
        std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    const std::vector<Json> last_pass = Samples(families, "quillark_last_pass_timestamp_seconds");
    ASSERT_EQ(last_pass.size(), 1u);
    // The last pass ended within the last minute and, allowing a second of skew, not in the
    // future.
    EXPECT_GT(last_pass[0]["value"].get<double>(), now - 60);
    EXPECT_LE(last_pass[0]["value"].get<double>(), now + 1);
    // A single build-info sample whose version label is not empty.
    const std::vector<Json> build = Samples(families, "quillark_build_info");
    ASSERT_EQ(build.size(), 1u);
    EXPECT_FALSE(build[0]["labels"]["version"].get<std::string>().empty());

    // Only /metrics is served. Other paths get 404.
    const httplib::Result elsewhere = client.Get("/");
    ASSERT_TRUE(elsewhere);
    EXPECT_EQ(elsewhere->status, 404);
    // POST to /metrics gets 405, and the Allow header names the methods that are accepted.
    const httplib::Result posted = client.Post("/metrics", "x", "text/plain");
    ASSERT_TRUE(posted);
    EXPECT_EQ(posted->status, 405);
    EXPECT_EQ(posted->get_header_value("Allow"), "GET, HEAD");

    // Within the second the program promises, with some room for a busy machine.
    EXPECT_EQ(serving.StopWith(SIGTERM, 3s), 0) << serving.Errors();
}

// Connections that each send one byte of an endless request header every
// 200 ms while the object lives.
class TricklingConnections {
  public:
    // Connects count sockets to loopback on port. The thread started below then feeds each one a
    // request header that never ends.
    TricklingConnections(int port, int count) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        for (int i = 0; i < count; ++i) {
            // SOCK_CLOEXEC keeps these sockets out of any child the test spawns later.
            const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            // A failed connection is closed and not kept, so Count() can fall short of count. The
            // test asserts the full number.
            if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
                fds_.push_back(fd);
            } else {
                close(fd);
            }
        }
        thread_ = std::thread([this] {
            const std::string start = "GET /metrics HTTP/1.1\r\nX-Slow: ";
            for (size_t sent = 0; !stop_; ++sent) {
                // Sends the request line and the start of a header first, then 'a' forever, so the
                // header line never ends.
                const char c = sent < start.size() ? start[sent] : 'a';
                for (int fd : fds_) {
                    // MSG_NOSIGNAL keeps a connection closed by the server from raising SIGPIPE in
                    // the test process.
                    send(fd, &c, 1, MSG_NOSIGNAL);
                }
                std::this_thread::sleep_for(200ms);
            }
        });
    }
    ~TricklingConnections() {
        // The thread is stopped and joined before the sockets are closed, so it never sends on a
        // closed descriptor.
        stop_ = true;
        thread_.join();
        for (int fd : fds_) {
            close(fd);
        }
    }
    size_t Count() const { return fds_.size(); }

  private:
    std::vector<int> fds_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

TEST(HeadlessEndToEnd, ServeAnswersAndStopsWhileClientsTrickle) {
    // No catalogue (nothing listens on port 9): the server runs all the same.
    ServingChild serving({QUILLARK_CLI_BINARY, "--serve", "127.0.0.1:0"},
                         {"QUILLARK_ENDPOINTS=http://127.0.0.1:9"});
    // Port 0 again lets the system choose. The port is read from the child's first line.
    const std::string line = serving.FirstLine(30s);
    std::smatch match;
    ASSERT_TRUE(std::regex_match(line, match,
                                 std::regex(R"(listening on http://127\.0\.0\.1:(\d+)/metrics)")))
        << line << serving.Errors();
    const int port = std::stoi(match[1]);
    // Twenty-four connections that stay half-open and keep sending bytes.
    TricklingConnections trickling(port, 24);
    ASSERT_EQ(trickling.Count(), 24u);
    // Lets the trickling connections settle on the server before the real client arrives.
    std::this_thread::sleep_for(1s);

    httplib::Client client("127.0.0.1", port);
    client.set_connection_timeout(5);
    client.set_read_timeout(5);
    // Five full scrapes must each be answered within the 5-second timeouts while the trickle goes
    // on.
    for (int i = 0; i < 5; ++i) {
        const httplib::Result response = client.Get("/metrics");
        ASSERT_TRUE(response) << httplib::to_string(response.error());
        EXPECT_EQ(response->status, 200);
    }
    // The trickle would go on for as long as the test lets it: the program
    // ends on SIGTERM regardless (a second promised, room for a busy machine).
    EXPECT_EQ(serving.StopWith(SIGTERM, 3s), 0) << serving.Errors();
}

TEST(HeadlessEndToEnd, ServeOnAPortInUseEndsWithExitTwo) {
    // A listening socket on a port the system chooses on loopback, held open so the child's bind
    // to it fails.
    const int taken = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(taken, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // getsockname needs the length of the address buffer, and may update it.
    socklen_t length = sizeof address;
    ASSERT_EQ(bind(taken, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(taken, 1), 0);
    // Reads back the port the system chose for the port-0 bind.
    ASSERT_EQ(getsockname(taken, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const std::string where = "127.0.0.1:" + std::to_string(ntohs(address.sin_port));

    testing::ChildResult run = RunChild({QUILLARK_CLI_BINARY, "--serve", where},
                                        {"QUILLARK_ENDPOINTS=http://127.0.0.1:9"});
    // Closed only after the child has run, so the port stays taken throughout.
    close(taken);
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_EQ(run.output, "");
    // The message names the address that could not be listened on.
    EXPECT_NE(run.errors.find("cannot listen on " + where), std::string::npos) << run.errors;
}

TEST(WindowProgramEndToEnd, WithoutAUsableDisplayItSaysToUseTheHeadlessProgram) {
    // No display at all, and a display with no X server behind it.
    for (const char* display : {"", ":97"}) {
        // Wayland and the Qt platform choice are emptied too, so no other display can be used.
        // Port 9 keeps the run off any catalogue.
        testing::ChildResult run = RunChild(
            {QUILLARK_BINARY}, {std::string("DISPLAY=") + display, "WAYLAND_DISPLAY=",
                                "QT_QPA_PLATFORM=", "QUILLARK_ENDPOINTS=http://127.0.0.1:9"});
        // A missing display is a usage error, exit 2, not a crash.
        EXPECT_EQ(run.exit_code, 2) << display << ": " << run.errors;
        // The single message names the headless program as the one to run instead.
        EXPECT_NE(run.errors.find("quillark-cli"), std::string::npos) << run.errors;
        EXPECT_EQ(Lines(run.errors).size(), 1u) << run.errors;
    }
}

}  // namespace
}  // namespace quillark
