/*
 * Keeps cookies per host in a store. It fills the store by matching Set-Cookie headers with a
 * case-insensitive global pattern and turns it back into one Cookie request header. Direct sets
 * and imported pairs are rewritten as Set-Cookie text, so every path goes through the same
 * capture.
 */
#include "http/cookie_jar.h"

#include "platform/http/http_component.h"
#include "regex/lite_pattern.h"
#include "text/gbk.h"

namespace quillark {
namespace {

// A name or value never runs past the end of its header line: left to run on
// to the next "=" or ";", it would swallow the following headers and carry
// line breaks into the Cookie header built from it.
constexpr std::string_view kSetCookiePattern = "Set-Cookie: ?([^=;\\r\\n]*)=([^=;\\r\\n]*);?";
constexpr std::string_view kPairPattern = "([^=;]+)=([^=;]+)";

}  // namespace

// The pair is parsed again by the header pattern, so it is stored as the pattern reads it; returns
// whether anything matched.
bool CookieJar::SetCookie(std::string_view host, std::string_view name, std::string_view value) {
    const std::string text = "Set-Cookie: " + std::string(name) + "=" + std::string(value) + "; ";
    return CaptureSetCookies(host, text);
}

std::string CookieJar::GetCookie(std::string_view host, std::string_view name) const {
    return store_.GetValue(host, name);
}

bool CookieJar::CaptureSetCookies(std::string_view host, std::string_view headers) {
    if (headers.empty()) {
        return false;
    }
    LitePattern pattern;
    pattern.Create(kSetCookiePattern, /*ignore_case=*/true, /*multiline=*/false, /*global=*/true);
    const int count = pattern.Execute(headers);
    // Sub-matches are numbered from 1: for "Set-Cookie: sid=42; Path=/\r\n", match 1 gives sid and
    // 42, and Path is not taken because no Set-Cookie precedes it.
    for (int n = 1; n <= count; ++n) {
        store_.SetValue(host, pattern.SubMatchText(n, 1), pattern.SubMatchText(n, 2));
    }
    return count > 0;
}

std::string CookieJar::BuildCookieHeader(std::string_view host) const {
    std::vector<std::string> names;
    store_.GetKeys(host, names);
    std::string header;
    for (const std::string& name : names) {
        const std::string value = store_.GetValue(host, name);
        // Names with a blank value are left out; the result looks like "a=1; b=2; ", trailing
        // separator included.
        if (!gbk::IsBlank(value)) {
            header.append(name).append("=").append(value).append("; ");
        }
    }
    return gbk::IsBlank(header) ? std::string() : header;
}

int CookieJar::ImportPairs(std::string_view host, std::string_view pairs) {
    LitePattern pattern;
    // Name and value must each be non-empty, so in "a=; b=2" no pair is formed for a.
    pattern.Create(kPairPattern, true, true, true);
    const int count = pattern.Execute(pairs);
    for (int n = 1; n <= count; ++n) {
        SetCookie(host, pattern.SubMatchText(n, 1), pattern.SubMatchText(n, 2));
    }
    return count;
}

bool CookieJar::ClearHost(std::string_view host) {
    return store_.Remove(host);
}

void CookieJar::ClearAll() {
    store_.Clear();
}

bool CookieJar::CaptureFromResponse(const HttpComponent* http, std::string_view host) {
    if (http == nullptr) {
        return false;
    }
    return CaptureSetCookies(host, http->GetAllResponseHeaders());
}

bool CookieJar::ApplyToRequest(HttpComponent* http, std::string_view host) const {
    if (http == nullptr) {
        return false;
    }
    const std::string header = BuildCookieHeader(host);
    // False here means there was nothing to send, not that setting a header failed.
    if (gbk::IsBlank(header)) {
        return false;
    }
    return http->SetRequestHeader("Cookie", header);
}

}  // namespace quillark
