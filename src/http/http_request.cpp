/*
 * Wraps one shared HttpComponent: most calls forward to it, and when it is absent they record a
 * reason through HttpLastError and return an empty value. Open normalizes the method and URL and
 * remembers the URL and its host, which the cookie steps of each send then use. A send applies
 * cookies from the chosen store as a Cookie header, sends, then captures Set-Cookie headers back
 * into that store while keeping the send's error reason. Outcome and the cookie readers work from
 * the component's state after the last exchange.
 */
#include "http/http_request.h"

#include "platform/http/http_last_error.h"
#include "platform/http/platform_cookie_store.h"
#include "regex/lite_pattern.h"
#include "text/gbk.h"

namespace quillark {
namespace {

constexpr std::string_view kPlatformSetCookiePattern = "Set-Cookie: ?([^=]+)=(.*)?";

// Returns false so forwarding calls can yield it directly, or through the comma operator when they
// return something else.
bool NoComponent() {
    HttpLastError::Set("The request object holds no HTTP component");
    return false;
}

std::string WithHttpPrefix(std::string_view text) {
    if (gbk::AsciiLower(text.substr(0, 4)) == "http") {
        return std::string(text);
    }
    return "http://" + std::string(text);
}

// The text after `prefix` up to the next ";" or line end; empty when the
// prefix is absent or nothing follows it.
std::string ValueAfter(std::string_view headers, const std::string& prefix) {
    const long at = gbk::Find(headers, prefix);
    if (at < 0) {
        return {};
    }
    const size_t start = static_cast<size_t>(at - 1) + prefix.size();
    // A value that runs to the end of the text has no terminator; npos as the length then takes
    // the rest.
    const size_t end = headers.find_first_of(";\r\n", start);
    return std::string(headers.substr(start, end == std::string_view::npos ? end : end - start));
}

}  // namespace

HttpRequest::HttpRequest(SharedCookies* shared) : http_(HttpComponent::Create()), shared_(shared) {}

std::string HttpRequest::LastError() {
    return HttpLastError::Get();
}

long HttpRequest::Status() const {
    // With no component, the comma expression records the reason and the result is 0.
    return http_ ? http_->Status() : (NoComponent(), 0);
}

std::string HttpRequest::StatusText() const {
    return http_ ? http_->StatusText() : (NoComponent(), std::string());
}

std::string HttpRequest::ResponseText() const {
    return http_ ? http_->ResponseText() : (NoComponent(), std::string());
}

std::string HttpRequest::ResponseBody() const {
    return http_ ? http_->ResponseBody() : (NoComponent(), std::string());
}

std::shared_ptr<std::istream> HttpRequest::ResponseStream() const {
    return http_ ? http_->ResponseStream() : (NoComponent(), nullptr);
}

HttpValue HttpRequest::Option(int index, const std::optional<HttpValue>& value) {
    if (!http_) {
        NoComponent();
        return {};
    }
    // A failed write returns an empty value without reading the option back.
    if (value && !http_->SetOption(index, *value)) {
        return {};
    }
    return http_->Option(index);
}

bool HttpRequest::SetProxy(int setting, std::string_view server, std::string_view bypass_list) {
    return http_ ? http_->SetProxy(setting, server, bypass_list) : NoComponent();
}

bool HttpRequest::SetCredentials(std::string_view user, std::string_view password, int flags) {
    return http_ ? http_->SetCredentials(user, password, flags) : NoComponent();
}

bool HttpRequest::Open(std::string& method, std::string& url, bool asynchronous) {
    if (method.empty()) {
        method = "GET";
    }
    url = WithHttpPrefix(url);
    url_ = url;
    host_ = HostFromUrl(url_);
    // The component receives the normalized URL, the same one the cookie steps use.
    return http_ ? http_->Open(method, url_, asynchronous) : NoComponent();
}

bool HttpRequest::Open(std::string_view method, std::string_view url, bool asynchronous) {
    // Copied into locals because the overload it calls writes its results back into its arguments.
    std::string method_text(method);
    std::string url_text(url);
    return Open(method_text, url_text, asynchronous);
}

bool HttpRequest::Open(std::string_view url) {
    return Open("GET", url, false);
}

bool HttpRequest::SetRequestHeader(std::string_view name, std::string_view value) {
    return http_ ? http_->SetRequestHeader(name, value) : NoComponent();
}

std::string HttpRequest::GetResponseHeader(std::string_view name) const {
    return http_ ? http_->GetResponseHeader(name) : (NoComponent(), std::string());
}

std::string HttpRequest::GetAllResponseHeaders() const {
    return http_ ? http_->GetAllResponseHeaders() : (NoComponent(), std::string());
}

bool HttpRequest::Send() {
    return SendWith(std::nullopt);
}

bool HttpRequest::Send(std::string_view body) {
    return SendWith(body);
}

bool HttpRequest::SendBytes() {
    return SendWith(std::nullopt);
}

bool HttpRequest::SendBytes(std::string_view body) {
    return SendWith(body);
}

bool HttpRequest::SendWith(std::optional<std::string_view> body) {
    if (!http_) {
        return NoComponent();
    }
    // Cookies go in as a request header, so they must be applied before the send to travel with
    // it.
    ApplyCookies();
    const bool sent = body ? http_->Send(*body) : http_->Send();
    // Capturing reads the response, which would overwrite the send's reason.
    const std::string reason = HttpLastError::Get();
    CaptureCookies();
    HttpLastError::Set(reason);
    return sent;
}

void HttpRequest::ApplyCookies() {
    switch (cookie_mode_) {
        case CookieMode::kOwnJar:
            jar_.ApplyToRequest(http_.get(), host_);
            break;
        case CookieMode::kSharedJar:
            // Shared mode without SharedCookies sends no cookies, and capture likewise stores
            // none.
            if (shared_ != nullptr) {
                shared_->jar.ApplyToRequest(http_.get(), host_);
            }
            break;
        case CookieMode::kPlatformStore:
            // The platform store is keyed by the full URL rather than the host, so it gets url_.
            ApplyPlatformCookies(url_);
            break;
        case CookieMode::kNone:
            break;
    }
}

void HttpRequest::CaptureCookies() {
    switch (cookie_mode_) {
        case CookieMode::kOwnJar:
            jar_.CaptureFromResponse(http_.get(), host_);
            break;
        case CookieMode::kSharedJar:
            if (shared_ != nullptr) {
                shared_->jar.CaptureFromResponse(http_.get(), host_);
            }
            break;
        case CookieMode::kPlatformStore:
            CapturePlatformCookies(url_);
            break;
        case CookieMode::kNone:
            break;
    }
}

void HttpRequest::ApplyPlatformCookies(const std::string& target) {
    if (shared_ == nullptr) {
        return;
    }
    const std::string cookies = shared_->platform_store.GetCookies(WithHttpPrefix(target));
    // A blank result sets no header, so no empty Cookie header is sent.
    if (!gbk::IsBlank(cookies)) {
        http_->SetRequestHeader("Cookie", cookies);
    }
}

void HttpRequest::CapturePlatformCookies(const std::string& target) {
    if (shared_ == nullptr) {
        return;
    }
    LitePattern pattern;
    pattern.Create(kPlatformSetCookiePattern, true, true, true);
    // The two sub-matches of each match become a name and a value in the store under this URL.
    const int count = pattern.Execute(http_->GetAllResponseHeaders());
    const std::string url = WithHttpPrefix(target);
    for (int n = 1; n <= count; ++n) {
        shared_->platform_store.SetCookie(url, pattern.SubMatchText(n, 1),
                                          pattern.SubMatchText(n, 2));
    }
}

bool HttpRequest::WaitForResponse(long timeout_seconds) {
    return http_ ? http_->WaitForResponse(timeout_seconds) : NoComponent();
}

void HttpRequest::SetStopToken(std::stop_token stop) {
    if (http_) {
        http_->SetStopToken(std::move(stop));
    }
}

void HttpRequest::Abort() {
    if (http_) {
        http_->Abort();
    } else {
        NoComponent();
    }
}

bool HttpRequest::SetTimeouts(long resolve_ms, long connect_ms, long send_ms, long receive_ms) {
    return http_ ? http_->SetTimeouts(resolve_ms, connect_ms, send_ms, receive_ms) : NoComponent();
}

bool HttpRequest::SetLimits(const HttpLimits& limits) {
    if (!http_) {
        return NoComponent();
    }
    // The component's connect time-out covers name resolution when resolving
    // has no bound of its own; send and receive are bounded by the whole.
    http_->SetMaxBodyBytes(limits.max_body_bytes);
    // Because of &&, the exchange time-out is set only when SetTimeouts succeeds; the body limit
    // above is set either way.
    return http_->SetTimeouts(0, limits.connect_ms, limits.total_ms, limits.total_ms) &&
           http_->SetExchangeTimeout(limits.total_ms);
}

HttpFetchResult HttpRequest::Outcome() const {
    HttpFetchResult result;
    if (!http_) {
        // With no component, only the detail is filled in.
        result.detail = "The request object holds no HTTP component";
        return result;
    }
    result.failure = http_->Failure();
    // A completed exchange reports its status; any other gets the component's failure detail
    // instead.
    if (result.Completed()) {
        result.status = http_->Status();
    } else {
        result.detail = http_->FailureDetail();
    }
    return result;
}

bool HttpRequest::SetClientCertificate(std::string_view certificate_file) {
    return http_ ? http_->SetClientCertificate(certificate_file) : NoComponent();
}

bool HttpRequest::SetAutoLogonPolicy(int policy) {
    return http_ ? http_->SetAutoLogonPolicy(policy) : NoComponent();
}

std::string HttpRequest::GetCookieValue(std::string_view name) const {
    const std::string headers = GetAllResponseHeaders();
    std::string value = ValueAfter(headers, "Set-Cookie: " + std::string(name) + "=");
    // Headers may be written with or without a space after the colon; the spaced form is tried
    // first, and only the first matching header counts.
    if (value.empty()) {
        value = ValueAfter(headers, "Set-Cookie:" + std::string(name) + "=");
    }
    return value;
}

std::string HttpRequest::GetSetCookieLines() const {
    std::string lines;
    for (const std::string& line : gbk::Split(GetAllResponseHeaders(), "\r\n")) {
        // Case-sensitive, unlike the jar's pattern: a "set-cookie:" line is not returned.
        if (line.starts_with("Set-Cookie:")) {
            lines += line + "\r\n";
        }
    }
    return lines;
}

// What the pattern "(http(s)?://)?([^/:]+)" finds first, letter case aside,
// without building a pattern for every Open: at the first position where
// the host can start, an optional scheme and then the run of bytes up to the
// next "/" or ":". A scheme followed by no host is no scheme ("http:///x"
// gives "http"). Lead and trail bytes of GBK characters are never "/" or ":".
std::string HttpRequest::HostFromUrl(std::string_view url) {
    // npos as the length takes the run to the end of the URL.
    auto host_run = [&](size_t from) {
        const size_t end = url.find_first_of("/:", from);
        return url.substr(from, end == std::string_view::npos ? end : end - from);
    };
    // Each position is tried in turn, so leading "/" or ":" bytes are skipped: "//cdn.example/x"
    // gives "cdn.example" at position 2, and ":80" gives "80".
    for (size_t at = 0; at < url.size(); ++at) {
        for (std::string_view scheme : {"https://", "http://"}) {
            if (gbk::AsciiLower(url.substr(at, scheme.size())) == scheme) {
                const std::string_view host = host_run(at + scheme.size());
                if (!host.empty()) {
                    return std::string(host);
                }
            }
        }
        const std::string_view host = host_run(at);
        if (!host.empty()) {
            return std::string(host);
        }
    }
    // An empty URL, or one made only of "/" and ":", has no host.
    return {};
}

}  // namespace quillark
