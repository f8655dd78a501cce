#include "program/row_commands.h"

#include "support/result.h"

namespace quillark {
namespace {

constexpr std::size_t kMaxHostName = 253;

// Runs the tool ($1) against the host ($2) and keeps the terminal open once it
// ends, so that its output and errors stay readable until the user closes it.
// The host reaches the tool as one argument: the script never reads it as code.
constexpr const char* kHoldScript =
    "\"$1\" \"$2\"; status=$?; echo; "
    "echo \"命令已结束 (退出码 $status)。按回车键或关闭窗口结束。\"; read -r _";
// The script's $0, as error messages of the shell name it.
constexpr const char* kHoldScriptName = "quillark-row-command";
constexpr std::size_t kMaxWebAddress = 2048;

bool IsAsciiLetterOrDigit(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

std::string BaseName(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

LaunchPlan Refused(std::string problem) {
    return LaunchPlan{{}, std::move(problem)};
}

// The terminal emulator and the arguments that make it run a program; empty
// when there is none.
std::vector<std::string> TerminalPrefix(const ProcessLauncher& launcher) {
    std::vector<std::string> candidates;
    const std::string preferred = launcher.GetEnvironment("TERMINAL");
    if (!preferred.empty()) {
        candidates.push_back(preferred);
    }
    for (const char* name :
         {"x-terminal-emulator", "gnome-terminal", "konsole", "xfce4-terminal", "xterm"}) {
        candidates.emplace_back(name);
    }
    for (const std::string& candidate : candidates) {
        const std::string path = launcher.FindProgram(candidate);
        if (path.empty()) {
            continue;
        }
        const std::string name = BaseName(path);
        if (name == "gnome-terminal") {
            return {path, "--"};
        }
        if (name == "xfce4-terminal") {
            return {path, "-x"};
        }
        return {path, "-e"};  // x-terminal-emulator (Debian policy), konsole, xterm, $TERMINAL
    }
    return {};
}

// The tool's path, or what to install when none is.
Result<std::string> ToolPath(RowTool tool, const ProcessLauncher& launcher) {
    if (tool == RowTool::kContinuousPing) {
        // Linux ping repeats until it is stopped (its -t would set the TTL).
        std::string path = launcher.FindProgram("ping");
        if (path.empty()) {
            return Fail("找不到 ping: 请安装 iputils-ping");
        }
        return path;
    }
    for (const char* name : {"traceroute", "tracepath", "mtr"}) {
        std::string path = launcher.FindProgram(name);
        if (!path.empty()) {
            return path;
        }
    }
    return Fail("找不到 traceroute、tracepath 或 mtr: 请安装 traceroute");
}

}  // namespace

bool IsPlainHostName(std::string_view host) {
    if (host.empty() || host.size() > kMaxHostName || host.front() == '-') {
        return false;
    }
    for (char c : host) {
        if (!IsAsciiLetterOrDigit(c) && c != '.' && c != '-') {
            return false;
        }
    }
    return true;
}

bool IsPlainWebAddress(std::string_view address) {
    if (!(address.starts_with("http://") || address.starts_with("https://")) ||
        address.size() > kMaxWebAddress) {
        return false;
    }
    for (char c : address) {
        if (c <= 0x20 || c >= 0x7F) {
            return false;
        }
    }
    return true;
}

LaunchPlan PlanRowCommand(const RowCommand& command, const ProcessLauncher& launcher) {
    if (!IsPlainHostName(command.host)) {
        return Refused("这一行的域名为空或含有不允许的字符, 不能对它启动命令");
    }
    std::vector<std::string> argv = TerminalPrefix(launcher);
    if (argv.empty()) {
        return Refused("找不到终端模拟器: 请安装一个 (例如 xterm), 或用环境变量 TERMINAL 指定它");
    }
    Result<std::string> tool = ToolPath(command.tool, launcher);
    if (!tool.Ok()) {
        return Refused(tool.Reason());
    }
    std::string shell = launcher.FindProgram("sh");
    if (shell.empty()) {
        return Refused("找不到 sh, 无法让终端在命令结束后保持打开: 请检查 PATH");
    }
    argv.insert(argv.end(), {std::move(shell), "-c", kHoldScript, kHoldScriptName,
                             std::move(tool).Value(), command.host});
    return LaunchPlan{std::move(argv), {}};
}

LaunchPlan PlanOpenLink(std::string_view address, const ProcessLauncher& launcher) {
    if (!IsPlainWebAddress(address)) {
        return Refused("不是可以打开的网址");
    }
    std::string opener = launcher.FindProgram("xdg-open");
    if (opener.empty()) {
        return Refused("找不到 xdg-open, 无法打开网页: 请安装 xdg-utils");
    }
    return LaunchPlan{{std::move(opener), std::string(address)}, {}};
}

std::string StartPlan(const LaunchPlan& plan, ProcessLauncher& launcher) {
    if (!plan.Ready()) {
        return plan.problem.empty() ? "无法启动命令" : plan.problem;
    }
    if (!launcher.Start(plan.argv)) {
        return "无法启动 " + plan.argv.front();
    }
    return {};
}

}  // namespace quillark
