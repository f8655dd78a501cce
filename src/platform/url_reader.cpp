/*
 * Fetch makes one GET through HttpBatch and turns a completed exchange with a status outside
 * 200–299 into an HttpFailure::kHttpStatus failure with the body cleared and the status kept; Read
 * returns the body only when the exchange completed.
 */
#include "platform/url_reader.h"

#include "platform/http_batch.h"

namespace quillark {

HttpFetchResult UrlReader::Fetch(std::string_view url, const HttpLimits& limits) {
    HttpFetchResult result = HttpBatch::Get(std::string(url), limits);
    // A completed 404, for example, becomes kHttpStatus with an empty body; an exchange that did
    // not complete is returned as it is.
    if (result.Completed() && (result.status < 200 || result.status > 299)) {
        result.failure = HttpFailure::kHttpStatus;
        result.body.clear();
    }
    return result;
}

std::optional<std::string> UrlReader::Read(std::string_view url) {
    // Uses the default HttpLimits.
    HttpFetchResult result = Fetch(url);
    if (!result.Completed()) {
        return std::nullopt;
    }
    return std::move(result.body);
}

}  // namespace quillark
