#include "platform/net/system_network_probe.h"

#include <arpa/inet.h>

#include <algorithm>
#include <filesystem>

#include "platform/net/icmp_echo_socket.h"

namespace quillark {

namespace {

// The running program's real path, quoted for a shell when it needs it.
std::string ProgramPathForShell() {
    std::error_code error;
    std::string path = std::filesystem::read_symlink("/proc/self/exe", error).string();
    if (error || path.empty()) {
        return "quillark";
    }
    const bool plain = std::all_of(path.begin(), path.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '/' || c == '.' || c == '_' || c == '-' || c == '+';
    });
    if (plain) {
        return path;
    }
    std::string quoted = "'";
    for (char c : path) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

}  // namespace

void SystemNetworkProbe::ResolveHosts(const std::vector<std::string>& hosts,
                                      const Resolved& resolved) const {
    HostResolver::ResolveAll(hosts, limits_, resolved, stop_);
}

void SystemNetworkProbe::StartProbe(const std::string& address, const ProbeRequest& request,
                                    EchoHandlers handlers) const {
    in_addr target{};
    if (!HostResolver::IsHostAddress(address) ||
        inet_pton(AF_INET, address.c_str(), &target) != 1) {
        handlers.done(EchoResult::NotSent(EchoFailure::kBadAddress));
        return;
    }
    prober_.Submit(target, request, {std::move(handlers.sent), std::move(handlers.done)});
}

std::string SystemNetworkProbe::EchoPermissionProblem() {
    if (IcmpEchoSocket::ProcessKind() != IcmpEchoSocket::Kind::kNone) {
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
