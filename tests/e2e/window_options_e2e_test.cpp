// Every option the window program's --help lists, run once as a user runs
// it: a child process on the offscreen platform against the fixture server.
// Window options end with a saved screenshot, which shows whether the
// services the option chose were reached; headless ones with their output.

#include <gtest/gtest.h>
#include <poll.h>

#include <QImage>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <sstream>

#include "child_process.h"
#include "support/tsv_reader.h"

namespace quillark {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testing::ChildResult;
using testing::RunChild;

constexpr const char* kNothingListens = "http://127.0.0.1:9";

std::set<std::string> OptionsInHelp(const std::string& help) {
    std::set<std::string> options;
    // "  --name ..." or "  -x, --name ...".
    const std::regex option_line("^  (?:-[A-Za-z], )?(--[a-z-]+)");
    std::istringstream lines(help);
    for (std::string line; std::getline(lines, line);) {
        std::smatch match;
        if (std::regex_search(line, match, option_line)) {
            options.insert(match[1]);
        }
    }
    return options;
}

// Runs `args` until its first line of output, then stops it with SIGTERM:
// that line and its exit status.
std::pair<std::string, int> FirstLineThenStop(const std::vector<std::string>& args,
                                              const std::vector<std::string>& env) {
    int out_fd = -1;
    const pid_t pid = testing::SpawnWithPipe(args, env, out_fd);
    if (pid == -1) {
        return {"", -1};
    }
    std::string line;
    pollfd readable{out_fd, POLLIN, 0};
    for (const auto deadline = Clock::now() + 60s; Clock::now() < deadline;) {
        char c = 0;
        if (poll(&readable, 1, 100) <= 0) {
            continue;
        }
        if (read(out_fd, &c, 1) != 1 || c == '\n') {
            break;
        }
        line += c;
    }
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    close(out_fd);
    return {line, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

// Pixels of the status strip's red (its problems) in a screenshot of the
// window: the strip lies under the list, left of the button.
int ProblemPixels(const QImage& image) {
    int count = 0;
    for (int y = 515; y < std::min(image.height(), 550); ++y) {
        for (int x = 214; x < std::min(image.width(), 712); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            count += pixel.red() > 150 && pixel.green() < 80 && pixel.blue() < 80 ? 1 : 0;
        }
    }
    return count;
}

class WindowProgramOptions : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_FALSE(server.BaseUrl().empty()) << "fixture did not start"; }

    // The window with `args` and --screenshot: exit 0, a picture saved, and
    // whether its strip reports a service it could not reach.
    void ExpectScreenshot(const std::string& option, std::vector<std::string> args,
                          const std::string& endpoints_variable, bool service_fails) {
        const std::string file = ::testing::TempDir() + "quillark_option" + option + ".png";
        std::remove(file.c_str());
        args.insert(args.begin(), QUILLARK_BINARY);
        args.insert(args.end(), {"--screenshot", file});
        const ChildResult run = RunChild(
            args, {"QT_QPA_PLATFORM=offscreen", "QUILLARK_ENDPOINTS=" + endpoints_variable});
        EXPECT_EQ(run.exit_code, 0) << run.errors;
        const QImage image(QString::fromStdString(file));
        ASSERT_FALSE(image.isNull()) << "no screenshot saved";
        if (service_fails) {
            EXPECT_GT(ProblemPixels(image), 20) << "the strip reports no failed service";
        } else {
            EXPECT_EQ(ProblemPixels(image), 0) << "the strip reports a failed service";
        }
        std::remove(file.c_str());
    }

    testing::FixtureServer server{QUILLARK_TEST_DATA "/e2e"};
};

TEST_F(WindowProgramOptions, EveryOptionTheHelpListsWorks) {
    const ChildResult help = RunChild({QUILLARK_BINARY, "--help"});
    ASSERT_EQ(help.exit_code, 0);
    const std::string base = server.BaseUrl();
    const std::string headless_env = "QUILLARK_ENDPOINTS=" + base;

    // What each option does when run; an option --help lists that is
    // missing here fails the test, so a new one is run too.
    const std::map<std::string, std::function<void()>> runs = {
        {"--help", [&] { EXPECT_NE(help.output.find("--screenshot"), std::string::npos); }},
        {"--version",
         [&] {
             const ChildResult run = RunChild({QUILLARK_BINARY, "--version"});
             EXPECT_EQ(run.exit_code, 0) << run.errors;
             EXPECT_EQ(run.output.rfind("quillark ", 0), 0u) << run.output;
         }},
        {"--screenshot", [&] { ExpectScreenshot("screenshot", {}, base, false); }},
        {"--history-samples",
         [&] {
             ExpectScreenshot("history", {"--history-samples", "3"}, base, false);
             const ChildResult bad = RunChild({QUILLARK_BINARY, "--history-samples=many"},
                                              {"QT_QPA_PLATFORM=offscreen"});
             EXPECT_EQ(bad.exit_code, 2);
             EXPECT_NE(bad.errors.find("--history-samples takes a whole number"), std::string::npos)
                 << bad.errors;
         }},
        // The option wins over the environment, which names nothing that listens.
        {"--endpoints",
         [&] {
             ExpectScreenshot("endpoints", {"--endpoints", base}, kNothingListens, false);
         }},
        {"--catalogue-url",
         [&] {
             ExpectScreenshot("catalogue", {"--catalogue-url", kNothingListens}, base, true);
         }},
        {"--status-url",
         [&] {
             ExpectScreenshot("status", {"--status-url", kNothingListens}, base, true);
         }},
        {"--location-url",
         [&] {
             ExpectScreenshot("location", {"--location-url", kNothingListens}, base, true);
         }},
        // Probe options: the window measures as told (connects to a port
        // nothing listens on are refused, which is an answer) and the strip
        // shows no problem.
        {"--probe",
         [&] {
             ExpectScreenshot("probe", {"--probe", "tcp:9", "--timeout", "2"}, base, false);
         }},
        {"--tcp-port",
         [&] {
             ExpectScreenshot("tcp_port", {"--probe=tcp", "--tcp-port=9"}, base, false);
         }},
        {"--count",
         [&] {
             const ChildResult run = RunChild({QUILLARK_BINARY, "--headless", "--once", "--format",
                                               "json", "--probe", "tcp:9", "--count", "3"},
                                              {headless_env});
             EXPECT_EQ(run.exit_code, 0) << run.errors;
             EXPECT_NE(run.output.find("\"sent\":3,"), std::string::npos) << run.output;
             ExpectScreenshot("count", {"--count", "2"}, base, false);
         }},
        {"--timeout",
         [&] {
             ExpectScreenshot("timeout", {"--timeout", "0.5"}, base, false);
         }},
        {"--headless",
         [&] {
             const ChildResult run = RunChild(
                 {QUILLARK_BINARY, "--headless", "--once", "--format", "tsv"}, {headless_env});
             EXPECT_EQ(run.exit_code, 0) << run.errors;
             const testing::TsvReader tsv(run.output);
             EXPECT_EQ(tsv.header.front(), "server") << run.output;
             EXPECT_EQ(tsv.records.size(), 4u) << run.output;
         }},
        {"--once",
         [&] {
             const ChildResult run =
                 RunChild({QUILLARK_BINARY, "--headless", "--once"}, {headless_env});
             EXPECT_EQ(run.exit_code, 0) << run.errors;
             EXPECT_NE(run.output.find("127.0.0.3"), std::string::npos) << run.output;
         }},
        {"--format",
         [&] {
             const ChildResult run = RunChild(
                 {QUILLARK_BINARY, "--headless", "--once", "--format", "json"}, {headless_env});
             EXPECT_EQ(run.exit_code, 0) << run.errors;
             const nlohmann::json pass = nlohmann::json::parse(run.output, nullptr, false);
             ASSERT_TRUE(pass.is_object()) << run.output;
             EXPECT_EQ(pass["regions"].size(), 4u) << run.output;
         }},
        {"--interval",
         [&] {
             const auto [line, exit_code] = FirstLineThenStop(
                 {QUILLARK_BINARY, "--headless", "--interval", "1", "--format", "tsv"},
                 {headless_env});
             // The TSV's header line comes first.
             EXPECT_EQ(line.rfind("server\tregion\t", 0), 0u) << line;
             EXPECT_EQ(exit_code, 0);
         }},
        {"--serve",
         [&] {
             const auto [line, exit_code] = FirstLineThenStop(
                 {QUILLARK_BINARY, "--headless", "--serve", "127.0.0.1:0"}, {headless_env});
             EXPECT_TRUE(std::regex_match(
                 line, std::regex("listening on http://127\\.0\\.0\\.1:[0-9]+/metrics")))
                 << line;
             EXPECT_EQ(exit_code, 0);
         }},
    };
    const std::set<std::string> listed = OptionsInHelp(help.output);
    ASSERT_GE(listed.size(), 5u) << help.output;
    for (const std::string& option : listed) {
        SCOPED_TRACE(option);
        const auto run = runs.find(option);
        if (run == runs.end()) {
            ADD_FAILURE() << "--help lists " << option << ", which this test does not run";
            continue;
        }
        run->second();
    }
}

}  // namespace
}  // namespace quillark
