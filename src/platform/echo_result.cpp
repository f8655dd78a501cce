/*
 * Turns an echo result's failure code into a GBK reason text, empty when nothing failed. The send
 * and connect failures append the system message for the stored error number, converted from UTF-8
 * to GBK.
 */
#include "platform/echo_result.h"

#include <cstring>

#include "platform/gbk_literal.h"

namespace quillark {

std::string EchoResult::Reason() const {
    using namespace literals;
    switch (failure) {
        case EchoFailure::kNone:
            return {};
        case EchoFailure::kBadAddress:
            return "不是有效的 IPv4 地址"_gbk;
        case EchoFailure::kNoPermission:
            return "没有发送 ICMP 回显请求的权限"_gbk;
        case EchoFailure::kNoDescriptor:
            return "文件描述符已用尽 (ulimit -n), 无法打开套接字"_gbk;
        case EchoFailure::kNoThread:
            return "无法创建测速线程 (ulimit -u)"_gbk;
        case EchoFailure::kTooManyOutstanding:
            return "同时等待应答的回显请求过多"_gbk;
        case EchoFailure::kSendFailed:
            return "发送回显请求失败: "_gbk + TextCodec::Utf8ToGbk(std::strerror(error));
        case EchoFailure::kConnectFailed:
            return "无法发起 TCP 连接: "_gbk + TextCodec::Utf8ToGbk(std::strerror(error));
    }
    // Reached only when failure holds a value outside the listed cases, which also gives an empty
    // reason.
    return {};
}

}  // namespace quillark
