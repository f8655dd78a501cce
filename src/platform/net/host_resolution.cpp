/*
 * Gives the user-facing reason a host name yielded no address; only a general resolver failure
 * appends the resolver's own detail.
 */
#include "platform/net/host_resolution.h"

namespace quillark {

std::string HostResolution::Reason() const {
    switch (failure) {
        case ResolveFailure::kNone:
            return {};
        case ResolveFailure::kEmptyName:
            return "没有主机名";
        case ResolveFailure::kReservedName:
            return "保留的无效域名 (.invalid)";
        case ResolveFailure::kNotAnAddress:
            return "不是有效的 IPv4 地址";
        case ResolveFailure::kNoSuchName:
            return "域名不存在或没有 IPv4 地址";
        case ResolveFailure::kNameServerSilent:
            return "域名服务器没有应答";
        case ResolveFailure::kResolverFailed:
            return "域名解析失败: " + detail;
    }
    // Reached only for a value outside the listed enumerators.
    return {};
}

}  // namespace quillark
