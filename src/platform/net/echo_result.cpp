/*
 * Turns an echo's failure into a message for the user, adding the system's text for the error code
 * when a send or connect was refused.
 */
#include "platform/net/echo_result.h"

#include "platform/sys/system_message.h"

namespace quillark {

std::string EchoResult::Reason() const {
    switch (failure) {
        case EchoFailure::kNone:
            return {};
        case EchoFailure::kBadAddress:
            return "不是有效的 IPv4 地址";
        case EchoFailure::kNoPermission:
            return "没有发送 ICMP 回显请求的权限";
        case EchoFailure::kNoDescriptor:
            return "文件描述符已用尽 (ulimit -n), 无法打开套接字";
        case EchoFailure::kNoThread:
            return "无法创建测速线程 (ulimit -u)";
        case EchoFailure::kTooManyOutstanding:
            return "同时等待应答的回显请求过多";
        case EchoFailure::kSendFailed:
            return std::string("发送回显请求失败: ") +
                   SystemMessage(static_cast<unsigned long>(error));
        case EchoFailure::kConnectFailed:
            return std::string("无法发起 TCP 连接: ") +
                   SystemMessage(static_cast<unsigned long>(error));
    }
    // Reached only for a value outside the listed enumerators, giving an empty message.
    return {};
}

}  // namespace quillark
