/*
 * Collects one response's header lines as libcurl delivers them: Take restarts on each status
 * line, stores header lines until the blank one and drops the trailers after it, while Value scans
 * the stored CR LF text for a name.
 */
#include "platform/http/response_headers.h"

#include "text/ascii.h"

namespace quillark {
ResponseHeaders::Taken ResponseHeaders::Take(std::string_view line) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
        line.remove_suffix(1);
    }
    // In "HTTP/1.1 200 OK" the spaces sit at 8 and 12, so the reason is "OK"; without a second
    // space it is empty.
    if (line.starts_with("HTTP/")) {
        Clear();
        const size_t code = line.find(' ');
        const size_t reason = code == std::string_view::npos ? code : line.find(' ', code + 1);
        status_text_ =
            reason == std::string_view::npos ? std::string() : std::string(line.substr(reason + 1));
        return Taken::kNewResponse;
    }
    if (line.empty()) {
        complete_ = true;
        return Taken::kEnd;
    }
    if (complete_) {
        return Taken::kHeader;  // trailers of a chunked body are not response headers
    }
    // The size counts the CR LF still to be added; a line that would pass kMaxBytes is not stored.
    if (lines_.size() + line.size() + 2 > kMaxBytes) {
        return Taken::kTooLarge;
    }
    lines_.append(line).append("\r\n");
    return Taken::kHeader;
}

void ResponseHeaders::Clear() {
    lines_.clear();
    status_text_.clear();
    complete_ = false;
}

std::string ResponseHeaders::Value(std::string_view name) const {
    std::string_view rest = lines_;
    while (!rest.empty()) {
        const size_t end = rest.find("\r\n");
        const std::string_view line = rest.substr(0, end);
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 2);
        const size_t colon = line.find(':');
        // Lines without a colon are skipped; names are compared trimmed and case-blind, and the
        // first match wins.
        if (colon != std::string_view::npos &&
            ascii::EqualsIgnoringCase(ascii::Trim(line.substr(0, colon)), name)) {
            return std::string(ascii::Trim(line.substr(colon + 1)));
        }
    }
    return {};
}

}  // namespace quillark
