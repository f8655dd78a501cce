#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/http_fetch_result.h"

namespace quillark {

// Reads a whole HTTP response body with one GET. Redirects are followed.
class UrlReader {
  public:
    // The exchange and, when it completed with a 2xx status, the body. Any
    // other status is HttpFailure::kHttpStatus, with the status kept.
    static HttpFetchResult Fetch(std::string_view url, const HttpLimits& limits = {});

    // The body bytes; nothing when Fetch failed for any reason.
    static std::optional<std::string> Read(std::string_view url);
};

}  // namespace quillark
