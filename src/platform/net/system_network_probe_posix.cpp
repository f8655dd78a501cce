/*
 * Checks echo permission through IcmpEchoSocket and builds the message that tells a user how to
 * grant it. The message names the running program's own path, so the setcap command can be pasted
 * straight into a shell.
 */
#include <algorithm>
#include <filesystem>

#include "platform/net/icmp_echo_socket.h"
#include "platform/net/system_network_probe.h"

namespace quillark {

namespace {

// The running program's real path, quoted for a shell when it needs it.
std::string ProgramPathForShell() {
    std::error_code error;
    std::string path = std::filesystem::read_symlink("/proc/self/exe", error).string();
    // If the link cannot be read, the command names the program as "quillark".
    if (error || path.empty()) {
        return "quillark";
    }
    const bool plain = std::all_of(path.begin(), path.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '/' || c == '.' || c == '_' || c == '-' || c == '+';
    });
    // A path made only of these characters needs no quoting.
    if (plain) {
        return path;
    }
    std::string quoted = "'";
    for (char c : path) {
        // Single quotes stop all shell expansion, and an embedded quote closes, escapes and
        // reopens the quoting: /a'b becomes '/a'\''b'.
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

}  // namespace

bool SystemNetworkProbe::CanSendEchoes() {
    // Echoes are possible when the process can get any kind of ICMP echo socket.
    return IcmpEchoSocket::ProcessKind() != IcmpEchoSocket::Kind::kNone;
}

std::string SystemNetworkProbe::EchoPermissionProblem() {
    if (CanSendEchoes()) {
        return {};
    }
    return "没有发送 ICMP 回显请求的权限, 无法测量延迟。" + EchoPermissionFix();
}

std::string SystemNetworkProbe::EchoPermissionFix() {
    return "允许所有用户 ping: sudo sysctl -w net.ipv4.ping_group_range=\"0 2147483647\"; "
           "或只允许本程序: sudo setcap cap_net_raw+ep " +
           ProgramPathForShell();
}

}  // namespace quillark
