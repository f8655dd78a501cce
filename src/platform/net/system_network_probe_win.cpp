// clang-format off
#include <winsock2.h>
#include <windows.h>
#include <iphlpapi.h>
#include <icmpapi.h>
// clang-format on

#include "platform/net/system_network_probe.h"

namespace quillark {

// Any user may send echoes through the system's ICMP service: the only way to
// fail is a system without it.
bool SystemNetworkProbe::CanSendEchoes() {
    static const bool can_send = [] {
        const HANDLE icmp = IcmpCreateFile();
        if (icmp == INVALID_HANDLE_VALUE) {
            return false;
        }
        IcmpCloseHandle(icmp);
        return true;
    }();
    return can_send;
}

std::string SystemNetworkProbe::EchoPermissionProblem() {
    if (CanSendEchoes()) {
        return {};
    }
    return "无法打开系统的 ICMP 服务, 无法测量延迟。" + EchoPermissionFix();
}

std::string SystemNetworkProbe::EchoPermissionFix() {
    return "请改用 TCP 连接测速: --probe tcp (或设置文件 [probe] 中的 probe = tcp)";
}

}  // namespace quillark
