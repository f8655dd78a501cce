/*
 * Maps a host resolution's failure code to a GBK reason text, empty when nothing failed. A
 * resolver failure appends its UTF-8 detail, converted to GBK.
 */
#include "platform/host_resolution.h"

#include "platform/gbk_literal.h"

namespace quillark {

std::string HostResolution::Reason() const {
    using namespace literals;
    switch (failure) {
        case ResolveFailure::kNone:
            return {};
        case ResolveFailure::kEmptyName:
            return "没有主机名"_gbk;
        case ResolveFailure::kReservedName:
            return "保留的无效域名 (.invalid)"_gbk;
        case ResolveFailure::kNotAnAddress:
            return "不是有效的 IPv4 地址"_gbk;
        case ResolveFailure::kNoSuchName:
            return "域名不存在或没有 IPv4 地址"_gbk;
        case ResolveFailure::kNameServerSilent:
            return "域名服务器没有应答"_gbk;
        case ResolveFailure::kResolverFailed:
            return "域名解析失败: "_gbk + TextCodec::Utf8ToGbk(detail);
    }
    // A failure value outside the listed cases also gives an empty reason.
    return {};
}

}  // namespace quillark
