#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "platform/http_fetch_result.h"

namespace quillark {

// Runs many GETs at once on the calling thread: at most
// `limits.max_in_flight` exchanges at a time, later ones starting as earlier
// ones end, over one connection cache and one name cache, so consecutive
// requests to the same server reuse its connections. Redirects are followed;
// no proxy is used.
class HttpBatch {
  public:
    // Called on the calling thread as each exchange ends, in the order they
    // end; `index` is the URL's position in the list.
    using OnDone = std::function<void(std::size_t index, HttpFetchResult result)>;

    // Returns when every exchange has ended. A status other than 2xx is a
    // completed exchange here (HttpFailure::kNone): the caller decides.
    static void GetAll(const std::vector<std::string>& urls, const HttpLimits& limits,
                       const OnDone& on_done);

    // GetAll for one URL.
    static HttpFetchResult Get(const std::string& url, const HttpLimits& limits);
};

}  // namespace quillark
