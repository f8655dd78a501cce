#pragma once

// A failed request to one of the program's web services, in the user's words.

#include <string>
#include <string_view>

#include "platform/http/http_fetch_result.h"

namespace quillark {

// A request failed: it did not complete, or the server answered with a
// status other than 2xx (which a completed exchange may carry).
bool ServiceRequestFailed(const HttpFetchResult& result);

// Why a request failed, for the failures of transport and HTTP status;
// `limits` give the time-outs it ran under.
std::string TransportFailureReason(const HttpFetchResult& result, const HttpLimits& limits);

// "<what>: <reason> (<url>)", e.g.
// "无法读取大区状态: 连接被拒绝 (http://127.0.0.1:9/status.js)".
std::string DescribeServiceFailure(std::string_view what, const HttpFetchResult& result,
                                   std::string_view url, const HttpLimits& limits);

}  // namespace quillark
