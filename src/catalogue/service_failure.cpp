/*
 * Maps a finished HTTP exchange to failure text for the user: ServiceRequestFailed decides whether
 * it failed, TransportFailureReason picks the reason, and DescribeServiceFailure adds what was
 * being done and the URL.
 */
#include "catalogue/service_failure.h"

namespace quillark {

namespace {

// Rounds up to whole seconds: 1500 ms gives "2", and 1000 gives "1".
std::string Seconds(long milliseconds) {
    return std::to_string((milliseconds + 999) / 1000);
}

}  // namespace

bool ServiceRequestFailed(const HttpFetchResult& result) {
    // A completed exchange with status 204 passes; one with 301 or 404 fails, as does any exchange
    // that did not complete.
    return !result.Completed() || result.status < 200 || result.status > 299;
}

std::string TransportFailureReason(const HttpFetchResult& result, const HttpLimits& limits) {
    // A completed exchange with a status outside 2xx is described by that status, whatever its
    // failure field says.
    if (result.Completed() && ServiceRequestFailed(result)) {
        return "服务器回应 HTTP " + std::to_string(result.status);
    }
    switch (result.failure) {
        case HttpFailure::kInvalidUrl:
            return "地址无效";
        case HttpFailure::kNameNotFound:
            return "无法解析主机名";
        case HttpFailure::kNameServerSilent:
            return "域名解析超时, DNS 服务器 " + Seconds(limits.connect_ms) + " 秒内没有回应";
        case HttpFailure::kRefused:
            return "连接被拒绝";
        case HttpFailure::kConnectTimedOut:
            return "连接超时, " + Seconds(limits.connect_ms) + " 秒内未能连上服务器";
        case HttpFailure::kNoReply:
            return "服务器 " + Seconds(limits.total_ms) + " 秒内没有回应";
        case HttpFailure::kHttpStatus:
            return "服务器回应 HTTP " + std::to_string(result.status);
        case HttpFailure::kTooLarge:
            return "回应过大, 超过 " + std::to_string(limits.max_body_bytes) + " 字节的上限";
        case HttpFailure::kNone:
        case HttpFailure::kOther:
            break;
    }
    // kNone, kOther and any value not listed end here, with the result's own detail text.
    return "网络错误: " + result.detail;
}

std::string DescribeServiceFailure(std::string_view what, const HttpFetchResult& result,
                                   std::string_view url, const HttpLimits& limits) {
    return std::string(what) + ": " + TransportFailureReason(result, limits) + " (" +
           std::string(url) + ")";
}

}  // namespace quillark
