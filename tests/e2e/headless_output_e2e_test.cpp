// What quillark-cli prints, read back as a script or a person would: the TSV
// and the JSON with a reader of each, one JSON line per pass over repeated
// passes, the table in a terminal of a given width, with and without colour.
#include <gtest/gtest.h>
#include <httplib.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <mutex>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <thread>

#include "changing_status_service.h"
#include "child_process.h"
#include "platform/sys/terminal_width.h"
#include "support/tsv_reader.h"

namespace quillark {
namespace {

using namespace std::chrono_literals;
using testing::ChangingStatusService;
using testing::FixtureServer;
using testing::RunChild;
using testing::TsvReader;
using Json = nlohmann::json;
using Clock = std::chrono::steady_clock;

const std::vector<std::string> kFieldNames = {"server", "region", "host",    "address",
                                              "rtt_ms", "state",  "location"};

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();  // a terminal's line ends
        }
        lines.push_back(line);
    }
    return lines;
}

// The program in a pseudo-terminal `columns` wide: everything it wrote there.
std::string RunInTerminal(const std::vector<std::string>& args, const std::vector<std::string>& env,
                          unsigned short columns) {
    winsize size{};
    size.ws_row = 50;
    size.ws_col = columns;
    int terminal = -1;
    const pid_t pid = forkpty(&terminal, nullptr, nullptr, &size);
    if (pid == 0) {
        for (const std::string& entry : env) {
            const size_t equals = entry.find('=');
            setenv(entry.substr(0, equals).c_str(), entry.substr(equals + 1).c_str(), 1);
        }
        std::vector<char*> argv;
        for (const std::string& arg : args) {
            argv.push_back(const_cast<char*>(arg.c_str()));
        }
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    std::string output;
    if (pid < 0) {
        return output;
    }
    char buffer[4096];
    // Until the program has gone: reading the terminal then fails with EIO.
    for (ssize_t n; (n = read(terminal, buffer, sizeof buffer)) > 0;) {
        output.append(buffer, static_cast<size_t>(n));
    }
    close(terminal);
    waitpid(pid, nullptr, 0);
    return output;
}

TEST(HeadlessOutput, TsvAndJsonGiveTheSameFieldsUnderTheSameNames) {
    FixtureServer server(QUILLARK_TEST_DATA "/e2e");
    ASSERT_FALSE(server.BaseUrl().empty());
    const std::vector<std::string> env = {"QUILLARK_ENDPOINTS=" + server.BaseUrl()};
    const testing::ChildResult tsv_run =
        RunChild({QUILLARK_CLI_BINARY, "--once", "--format=tsv"}, env);
    const testing::ChildResult json_run =
        RunChild({QUILLARK_CLI_BINARY, "--once", "--format=json"}, env);

    const TsvReader tsv(tsv_run.output);
    std::vector<std::string> tsv_names = kFieldNames;
    tsv_names.emplace_back("pass");  // the pass is the JSON line's own field
    EXPECT_EQ(tsv.header, tsv_names);
    ASSERT_EQ(Lines(json_run.output).size(), 1u) << json_run.output;
    const Json pass = Json::parse(json_run.output);
    ASSERT_EQ(pass["regions"].size(), tsv.records.size());
    ASSERT_EQ(tsv.records.size(), 4u);
    for (size_t i = 0; i < tsv.records.size(); ++i) {
        const Json& region = pass["regions"][i];
        const auto& record = tsv.records[i];
        for (const char* name : {"server", "region", "host", "state", "location"}) {
            EXPECT_EQ(region[name], record.at(name)) << name;
        }
        EXPECT_EQ(record.at("pass"), std::to_string(pass["pass"].get<int>()));
        // Where the TSV is empty the JSON says null; a time is a number.
        if (record.at("address").empty()) {
            EXPECT_TRUE(region["address"].is_null());
            EXPECT_TRUE(region["rtt_ms"].is_null());
        } else {
            EXPECT_EQ(region["address"], record.at("address"));
            EXPECT_TRUE(region["rtt_ms"].is_null() || region["rtt_ms"].is_number());
        }
    }
    EXPECT_EQ(pass["statistics"]["regions"], 4);
    EXPECT_EQ(pass["statistics"]["unresolved"], 1);
    EXPECT_TRUE(pass["time"].is_string());
    EXPECT_TRUE(std::regex_match(pass["time"].get<std::string>(),
                                 std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)")));
}

TEST(HeadlessOutput, TheTableFitsTheTerminalsWidth) {
    FixtureServer server(QUILLARK_TEST_DATA "/e2e");
    ASSERT_FALSE(server.BaseUrl().empty());
    // The fixture's table takes 101 columns with its locations whole.
    const struct {
        const char* columns;
        bool whole_location;
    } cases[] = {{"120", true}, {"80", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.columns);
        const testing::ChildResult run = RunChild(
            {QUILLARK_CLI_BINARY, "--once"}, {"QUILLARK_ENDPOINTS=" + server.BaseUrl(),
                                              "COLUMNS=" + std::string(c.columns), "NO_COLOR="});
        const std::vector<std::string> lines = Lines(run.output);
        ASSERT_EQ(lines.size(), 5u) << run.output;
        EXPECT_TRUE(lines[0].starts_with("server ")) << lines[0];
        for (const std::string& line : lines) {
            EXPECT_LE(TerminalWidth(line), std::stoi(c.columns)) << line;
        }
        EXPECT_EQ(run.output.find("浙江省杭州市西湖区电信") != std::string::npos, c.whole_location)
            << run.output;
        // Into a pipe, never a colour.
        EXPECT_EQ(run.output.find('\x1b'), std::string::npos);
    }
}

TEST(HeadlessOutput, ColoursOnATerminalUnlessNoColorIsSet) {
    FixtureServer server(QUILLARK_TEST_DATA "/e2e");
    ASSERT_FALSE(server.BaseUrl().empty());
    const struct {
        const char* no_color;
        bool coloured;
    } cases[] = {{"", true}, {"1", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("NO_COLOR=") + c.no_color);
        const std::string output = RunInTerminal(
            {QUILLARK_CLI_BINARY, "--once"},
            {"QUILLARK_ENDPOINTS=" + server.BaseUrl(), "TERM=xterm-256color", "COLORTERM=truecolor",
             "COLUMNS=", std::string("NO_COLOR=") + c.no_color},
            100);
        const std::vector<std::string> lines = Lines(output);
        ASSERT_GE(lines.size(), 5u) << output;
        // 拥挤 is orange, 满载 red; 正常 keeps the terminal's own colour.
        bool orange = false, red = false;
        for (const std::string& line : lines) {
            orange = orange || (line.find("拥挤") != std::string::npos &&
                                line.starts_with("\x1b[38;2;255;128;0m"));
            red = red || (line.find("满载") != std::string::npos &&
                          line.starts_with("\x1b[38;2;255;0;0m"));
            EXPECT_LE(TerminalWidth(std::regex_replace(line, std::regex("\x1b\\[[0-9;]*m"), "")),
                      100)
                << line;
        }
        EXPECT_EQ(orange, c.coloured) << output;
        EXPECT_EQ(red, c.coloured) << output;
        if (!c.coloured) {
            EXPECT_EQ(output.find('\x1b'), std::string::npos) << output;
        }
    }
}

// Standard output of a program left running, line by line.
class RunningChild {
  public:
    RunningChild(const std::vector<std::string>& args, const std::vector<std::string>& env) {
        pid_ = testing::SpawnWithPipe(args, env, out_fd_);
    }
    ~RunningChild() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        if (out_fd_ >= 0) {
            close(out_fd_);
        }
    }
    RunningChild(const RunningChild&) = delete;
    RunningChild& operator=(const RunningChild&) = delete;

    // The next line, waiting up to `timeout`; empty when none came.
    std::string NextLine(Clock::duration timeout) {
        const auto deadline = Clock::now() + timeout;
        pollfd readable{out_fd_, POLLIN, 0};
        while (pending_.find('\n') == std::string::npos && Clock::now() < deadline &&
               poll(&readable, 1, 100) >= 0) {
            char buffer[4096];
            if ((readable.revents & (POLLIN | POLLHUP)) == 0) {
                continue;
            }
            const ssize_t n = read(out_fd_, buffer, sizeof buffer);
            if (n <= 0) {
                break;
            }
            pending_.append(buffer, static_cast<size_t>(n));
        }
        const size_t end = pending_.find('\n');
        if (end == std::string::npos) {
            return {};
        }
        std::string line = pending_.substr(0, end);
        pending_.erase(0, end + 1);
        return line;
    }

  private:
    pid_t pid_ = -1;
    int out_fd_ = -1;
    std::string pending_;
};

// With --interval each pass is one JSON line (NDJSON), and a state change
// shows in the first line after it, and in no other.
TEST(HeadlessOutput, RepeatedPassesGiveOneJsonLineEachWithOnlyNewChanges) {
    FixtureServer server(QUILLARK_TEST_DATA "/e2e");
    ASSERT_FALSE(server.BaseUrl().empty());
    ChangingStatusService status;
    RunningChild cli({QUILLARK_CLI_BINARY, "--interval=1", "--format=json",
                      "--endpoints=" + server.BaseUrl(), "--status-url=" + status.Url()},
                     {"QUILLARK_ENDPOINTS="});

    const Json first = Json::parse(cli.NextLine(30s), nullptr, false);
    ASSERT_TRUE(first.is_object());
    EXPECT_EQ(first["pass"], 1);
    EXPECT_EQ(first["state_changes"], Json::array());
    std::uint64_t pass = 1;

    status.ChangeRegionOne();
    std::vector<Json> changes;
    Json changed_pass;
    // The change shows in the line of the first pass that read it; the
    // lines after carry none.
    for (int line = 0; line < 6; ++line) {
        const std::string text = cli.NextLine(30s);
        const Json next = Json::parse(text, nullptr, false);
        ASSERT_TRUE(next.is_object()) << text;
        EXPECT_GT(next["pass"].get<std::uint64_t>(), pass);
        pass = next["pass"];
        for (const Json& change : next["state_changes"]) {
            changes.push_back(change);
        }
        if (!next["state_changes"].empty()) {
            changed_pass = next;
        } else if (!changes.empty()) {
            break;  // a line after the change, without it
        }
    }
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0]["server"], "电信01区");
    EXPECT_EQ(changes[0]["from"], "正常");
    EXPECT_EQ(changes[0]["to"], "拥挤");
    EXPECT_EQ(changed_pass["regions"][0]["state"], "拥挤");
}

}  // namespace
}  // namespace quillark
