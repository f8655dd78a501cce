/*
 * Tests how row commands and links become argument lists for a process launcher, using
 * FakeLauncher so that nothing real is started. PlanRowCommand and PlanOpenLink only plan. They
 * check the host or address, look up the terminal and the tool through FindProgram and
 * GetEnvironment, and give either an argv or a problem text. StartPlan hands a ready argv to Start
 * and refuses a plan that has only a problem. The last test runs the system launcher for real.
 */
#include "program/row_commands.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace quillark {
namespace {

using Argv = std::vector<std::string>;

// Stands in for the system: programs is the set of installed names, environment holds the
// variables, and started records every argv passed to Start.
class FakeLauncher : public ProcessLauncher {
  public:
    std::set<std::string> programs;
    std::map<std::string, std::string> environment;
    std::vector<Argv> started;
    bool start_result = true;

    bool Start(const Argv& argv) override {
        started.push_back(argv);
        return start_result;
    }
    // A name containing a slash is taken as a path and is found only if listed exactly; a bare
    // name is found as /usr/bin/<name> when listed.
    std::string FindProgram(const std::string& name) const override {
        if (name.find('/') != std::string::npos) {
            return programs.count(name) ? name : std::string();
        }
        return programs.count(name) ? "/usr/bin/" + name : std::string();
    }
    std::string GetEnvironment(const std::string& name) const override {
        auto found = environment.find(name);
        // An unset variable reads as empty, so an absent TERMINAL and an empty TERMINAL look the
        // same.
        return found == environment.end() ? std::string() : found->second;
    }
};

// Hosts as the catalogue may send them: a plain name or address gets the
// tool with the host as its last argument; anything else starts nothing.
TEST(RowCommands, HostsBecomeTheToolsLastArgumentOrAreRefused) {
    FakeLauncher launcher;
    // xterm is the only terminal present, so every plain host must yield the xterm -e prefix.
    launcher.programs = {"ping", "traceroute", "xterm"};
    const struct {
        std::string host;
        bool plain;
    } cases[] = {
        {"hn1-lol.example.com", true},
        {"101.226.76.10", true},
        {"A.EXAMPLE", true},
        {std::string(253, 'a'), true},
        {std::string(254, 'a'), false},
        {"", false},
        {"-f", false},
        {"--help", false},
        {"-oProxyCommand=x", false},
        {"a.example; rm -rf ~", false},
        {"a.example -c 1", false},
        {"a.example -t", false},
        {"$(reboot)", false},
        {"`id`", false},
        {"a|b", false},
        {"a_b", false},
        {"a.example\n", false},
        {std::string("a.example\0b", 11), false},
        {"\xB2\xE2\xCA\xD4", false},          // GBK text
        {"\xE6\xB5\x8B\xE8\xAF\x95", false},  // UTF-8 text
    };
    for (const auto& c : cases) {
        // The edge cases: 253 characters pass and 254 fail. Empty text, a leading dash, spaces,
        // shell characters, an underscore, a newline, an embedded NUL and non-ASCII bytes all
        // fail.
        EXPECT_EQ(IsPlainHostName(c.host), c.plain) << c.host;
        // Both tools apply the same host check, so each case is tried with each tool.
        for (const RowTool tool : {RowTool::kContinuousPing, RowTool::kRouteTrace}) {
            const LaunchPlan plan = PlanRowCommand({tool, c.host}, launcher);
            const std::string program =
                tool == RowTool::kContinuousPing ? "/usr/bin/ping" : "/usr/bin/traceroute";
            if (c.plain) {
                EXPECT_EQ(plan.argv, (Argv{"/usr/bin/xterm", "-e", program, c.host})) << c.host;
                EXPECT_EQ(plan.problem, "");
            } else {
                // A refused host gives no argv at all, and the problem names the disallowed
                // characters.
                EXPECT_EQ(plan.argv, Argv{}) << c.host;
                EXPECT_NE(plan.problem.find("不允许的字符"), std::string::npos) << c.host;
            }
        }
    }
}

// The cases show that TERMINAL wins when its program is found and that an unfound TERMINAL falls
// back. Each listed terminal is preferred over xterm. gnome-terminal takes -- and xfce4-terminal
// takes -x, where the others take -e.
TEST(RowCommands, TerminalChoiceAndItsArguments) {
    struct Case {
        std::set<std::string> programs;
        std::string terminal_variable;
        Argv prefix;
    } cases[] = {
        {{"xterm", "gnome-terminal", "my-term"}, "my-term", {"/usr/bin/my-term", "-e"}},
        {{"xterm", "gnome-terminal"}, "absent-term", {"/usr/bin/gnome-terminal", "--"}},
        {{"xterm", "x-terminal-emulator"}, "", {"/usr/bin/x-terminal-emulator", "-e"}},
        {{"xterm", "konsole"}, "", {"/usr/bin/konsole", "-e"}},
        {{"xterm", "xfce4-terminal"}, "", {"/usr/bin/xfce4-terminal", "-x"}},
        {{"xterm"}, "", {"/usr/bin/xterm", "-e"}},
    };
    for (const Case& c : cases) {
        FakeLauncher launcher;
        launcher.programs = c.programs;
        // traceroute is present in every case, so only the terminal choice varies.
        launcher.programs.insert("traceroute");
        if (!c.terminal_variable.empty()) {
            launcher.environment["TERMINAL"] = c.terminal_variable;
        }
        Argv expected = c.prefix;
        expected.push_back("/usr/bin/traceroute");
        expected.push_back("10.0.0.1");
        EXPECT_EQ(PlanRowCommand({RowTool::kRouteTrace, "10.0.0.1"}, launcher).argv, expected);
    }
}

// What is installed decides the tool, or what the user is told to install.
TEST(RowCommands, InstalledProgramsDecideTheToolOrTheProblem) {
    // The route trace falls back from traceroute to tracepath to mtr. A missing tool names the
    // package or program to install, and a missing terminal names TERMINAL.
    struct Case {
        std::set<std::string> programs;
        RowTool tool;
        std::string tool_path;     // empty: refused
        std::string problem_part;  // what the refusal names
    } cases[] = {
        {{"xterm", "ping"}, RowTool::kContinuousPing, "/usr/bin/ping", ""},
        {{"xterm"}, RowTool::kContinuousPing, "", "iputils-ping"},
        {{"ping"}, RowTool::kContinuousPing, "", "TERMINAL"},
        {{"xterm", "traceroute", "tracepath", "mtr"},
         RowTool::kRouteTrace,
         "/usr/bin/traceroute",
         ""},
        {{"xterm", "tracepath", "mtr"}, RowTool::kRouteTrace, "/usr/bin/tracepath", ""},
        {{"xterm", "mtr"}, RowTool::kRouteTrace, "/usr/bin/mtr", ""},
        {{"xterm", "ping"}, RowTool::kRouteTrace, "", "traceroute"},
        {{"traceroute"}, RowTool::kRouteTrace, "", "TERMINAL"},
    };
    for (const Case& c : cases) {
        FakeLauncher launcher;
        launcher.programs = c.programs;
        const LaunchPlan plan = PlanRowCommand({c.tool, "hn1.lol.example"}, launcher);
        if (c.tool_path.empty()) {
            EXPECT_FALSE(plan.Ready());
            EXPECT_NE(plan.problem.find(c.problem_part), std::string::npos) << plan.problem;
            // StartPlan answers a plan that is not ready with a non-empty message and does not
            // call Start.
            EXPECT_NE(StartPlan(plan, launcher), "");
            EXPECT_TRUE(launcher.started.empty());
        } else {
            EXPECT_EQ(plan.argv, (Argv{"/usr/bin/xterm", "-e", c.tool_path, "hn1.lol.example"}));
            EXPECT_EQ(StartPlan(plan, launcher), "");
            // A ready plan is started once with exactly its argv, and success is an empty string.
            EXPECT_EQ(launcher.started, std::vector<Argv>{plan.argv});
        }
    }
}

TEST(RowCommands, LinksOpenOnlyAsPlainWebAddresses) {
    FakeLauncher launcher;
    launcher.programs = {"xdg-open"};
    const struct {
        std::string address;
        bool opens;
    } cases[] = {
        {std::string(kUpdatePageAddress), true},
        {"http://127.0.0.1:8080/a?b=c#d", true},
        {"https://" + std::string(2040, 'a'), true},
        {"https://" + std::string(2041, 'a'), false},
        {"", false},
        {"-x", false},
        {"--help", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"HTTP://upper.example", false},
        {"http://a b", false},
        {"http://a\tb", false},
        {"http://a\x7F", false},
        {"http://\xE6\xB5\x8B", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsPlainWebAddress(c.address), c.opens) << c.address;
        const LaunchPlan plan = PlanOpenLink(c.address, launcher);
        if (c.opens) {
            EXPECT_EQ(plan.argv, (Argv{"/usr/bin/xdg-open", c.address}));
        } else {
            EXPECT_EQ(plan.argv, Argv{}) << c.address;
            EXPECT_NE(plan.problem.find("网址"), std::string::npos) << c.address;
        }
    }
    // With xdg-open gone the address is still plain, but the plan is not ready and its problem
    // names xdg-utils.
    launcher.programs.clear();
    const LaunchPlan plan = PlanOpenLink(kUpdatePageAddress, launcher);
    EXPECT_FALSE(plan.Ready());
    EXPECT_NE(plan.problem.find("xdg-utils"), std::string::npos) << plan.problem;
}

TEST(RowCommands, AProgramThatFailsToStartIsNamed) {
    FakeLauncher launcher;
    launcher.programs = {"xdg-open"};
    launcher.start_result = false;
    EXPECT_EQ(StartPlan(PlanOpenLink(kUpdatePageAddress, launcher), launcher),
              "无法启动 /usr/bin/xdg-open");
    EXPECT_EQ(launcher.started.size(), 1u);
}

TEST(SystemProcessLauncher, StartsWithoutAShellAndFindsPrograms) {
    SystemProcessLauncher launcher;
    EXPECT_FALSE(launcher.FindProgram("sh").empty());
    EXPECT_TRUE(launcher.FindProgram("no-such-program-quillark").empty());
    // A missing program and an empty argv both make Start fail.
    EXPECT_FALSE(launcher.Start({"no-such-program-quillark"}));
    EXPECT_FALSE(launcher.Start({}));
    // "true" with a shell metacharacter argument: no shell, so nothing is expanded.
    EXPECT_TRUE(launcher.Start({"true", "; false"}));
}

}  // namespace
}  // namespace quillark
