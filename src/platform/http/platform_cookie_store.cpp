/*
 * Keeps browser-style cookies in one vector guarded by one mutex. SetCookie parses a Set-Cookie
 * value and its attributes against the URL that sent it, then adds, replaces or deletes the entry
 * keyed by name, domain and path. GetCookies drops expired entries, picks those whose domain, path
 * and Secure flag fit the URL and joins them into one header. Both first split the URL with
 * libcurl's URL parser and refuse anything but http or https.
 */
#include "platform/http/platform_cookie_store.h"

#include <curl/curl.h>

#include <algorithm>
#include <charconv>

#include "platform/http/http_text.h"
#include "text/ascii.h"

namespace quillark {
namespace {

using SystemClock = std::chrono::system_clock;

// What cookie matching needs from a URL: https or not, the lower-cased host, and a path that
// starts with '/'.
struct CookieTarget {
    bool secure = false;
    std::string host;
    std::string path;
};

// Empty when libcurl cannot make a handle or parse the URL, or when the scheme is neither http nor
// https. The part strings start null, so the frees below release only what was handed out,
// whichever step stopped.
std::optional<CookieTarget> ParseTarget(std::string_view url) {
    CURLU* parsed = curl_url();
    std::optional<CookieTarget> target;
    char* scheme = nullptr;
    char* host = nullptr;
    char* path = nullptr;
    const std::string text(url);
    if (parsed != nullptr && curl_url_set(parsed, CURLUPART_URL, text.c_str(), 0) == CURLUE_OK &&
        curl_url_get(parsed, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
        curl_url_get(parsed, CURLUPART_HOST, &host, 0) == CURLUE_OK &&
        curl_url_get(parsed, CURLUPART_PATH, &path, 0) == CURLUE_OK) {
        const std::string lowered_scheme = ascii::Lower(scheme);
        if (lowered_scheme == "http" || lowered_scheme == "https") {
            target = CookieTarget{lowered_scheme == "https", ascii::Lower(host), path};
            // An empty or unrooted path is taken as "/", so PathMatches and DefaultPath get a
            // rooted path.
            if (target->path.empty() || target->path.front() != '/') {
                target->path = "/";
            }
        }
    }
    curl_free(scheme);
    curl_free(host);
    curl_free(path);
    curl_url_cleanup(parsed);
    return target;
}

bool IsIpAddress(std::string_view host) {
    return host.find(':') != std::string_view::npos ||
           std::all_of(host.begin(), host.end(),
                       [](char c) { return c == '.' || (c >= '0' && c <= '9'); });
}

bool DomainMatches(std::string_view host, std::string_view domain) {
    if (host == domain) {
        return true;
    }
    return !IsIpAddress(host) && host.size() > domain.size() + 1 && host.ends_with(domain) &&
           host[host.size() - domain.size() - 1] == '.';
}

// The cookie path must be a prefix ending at a segment boundary: "/docs" fits "/docs" and
// "/docs/a" but not "/docsx"; "/docs/" fits anything below it.
bool PathMatches(std::string_view request_path, std::string_view cookie_path) {
    if (!request_path.starts_with(cookie_path)) {
        return false;
    }
    return request_path.size() == cookie_path.size() || cookie_path.ends_with('/') ||
           request_path[cookie_path.size()] == '/';
}

// The directory of the request path: where a cookie without Path applies.
std::string DefaultPath(std::string_view request_path) {
    // "/a/b/c" gives "/a/b"; "/index" and a path with no slash give "/".
    const size_t last_slash = request_path.rfind('/');
    if (last_slash == std::string_view::npos || last_slash == 0) {
        return "/";
    }
    return std::string(request_path.substr(0, last_slash));
}

// Only the whole text as a decimal integer passes, with an optional leading minus: "", " 5", "5s"
// and "+5" give nothing.
std::optional<long long> ParseSeconds(std::string_view text) {
    long long seconds = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    if (error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return seconds;
}

}  // namespace

std::string PlatformCookieStore::GetCookies(std::string_view url) {
    const std::optional<CookieTarget> target = ParseTarget(url);
    if (!target) {
        return {};
    }
    std::vector<const Cookie*> matching;
    std::lock_guard lock(mutex_);
    DropExpired(SystemClock::now());
    for (const Cookie& cookie : cookies_) {
        const bool domain_ok = cookie.host_only ? target->host == cookie.domain
                                                : DomainMatches(target->host, cookie.domain);
        if (domain_ok && PathMatches(target->path, cookie.path) &&
            (!cookie.secure || target->secure)) {
            matching.push_back(&cookie);
        }
    }
    // Longer paths first, e.g. "/a/b" before "/a"; equal lengths keep the order in which the
    // cookies were first stored.
    std::stable_sort(matching.begin(), matching.end(), [](const Cookie* a, const Cookie* b) {
        if (a->path.size() != b->path.size()) {
            return a->path.size() > b->path.size();
        }
        return a->created < b->created;
    });
    std::string header;
    for (const Cookie* cookie : matching) {
        if (!header.empty()) {
            header += "; ";
        }
        header += cookie->name + "=" + cookie->value;
    }
    return header;
}

bool PlatformCookieStore::SetCookie(std::string_view url, std::string_view name,
                                    std::string_view data) {
    const std::optional<CookieTarget> target = ParseTarget(url);
    name = ascii::Trim(name);
    // The name must be non-empty after trimming and, like the data, free of control characters;
    // ';' or '=' in it would break the Cookie header.
    if (!target || name.empty() || http_text::HasControlCharacter(name) ||
        http_text::HasControlCharacter(data) ||
        name.find_first_of(";=") != std::string_view::npos) {
        return false;
    }
    const auto now = SystemClock::now();
    Cookie cookie;
    cookie.name = name;
    cookie.domain = target->host;
    // Without Domain or Path the cookie is host-only (the default) and bound to the directory of
    // the request path.
    cookie.path = DefaultPath(target->path);

    std::string_view rest = data;
    const size_t first_semicolon = rest.find(';');
    cookie.value = ascii::Trim(rest.substr(0, first_semicolon));
    rest.remove_prefix(first_semicolon == std::string_view::npos ? rest.size()
                                                                 : first_semicolon + 1);
    std::optional<SystemClock::time_point> max_age_expiry;
    // Each ';'-separated attribute splits at its first '='; names are trimmed and lower-cased, a
    // bare attribute gets an empty value, and unknown names are ignored.
    while (!rest.empty()) {
        const size_t end = rest.find(';');
        const std::string_view attribute = rest.substr(0, end);
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        const size_t equals = attribute.find('=');
        const std::string key = ascii::Lower(ascii::Trim(attribute.substr(0, equals)));
        const std::string_view value = equals == std::string_view::npos
                                           ? std::string_view()
                                           : ascii::Trim(attribute.substr(equals + 1));
        if (key == "domain" && !value.empty()) {
            std::string domain = ascii::Lower(value);
            // A leading dot is dropped, so ".example.com" and "example.com" are the same domain.
            if (domain.front() == '.') {
                domain.erase(0, 1);
            }
            if (domain.empty() || !DomainMatches(target->host, domain)) {
                return false;  // a host may not set cookies for another domain
            }
            cookie.domain = domain;
            // An address has no subdomains: its cookie goes to it alone.
            cookie.host_only = IsIpAddress(domain);
        } else if (key == "path" && value.starts_with('/')) {
            cookie.path = value;
        } else if (key == "secure") {
            cookie.secure = true;
        } else if (key == "max-age") {
            // Non-positive Max-Age expires at once; larger values are capped at 400 days
            // (34,560,000 seconds). An unparsable Max-Age is ignored.
            if (const std::optional<long long> seconds = ParseSeconds(value)) {
                max_age_expiry = *seconds <= 0 ? SystemClock::time_point::min()
                                               : now + std::chrono::seconds(std::min<long long>(
                                                           *seconds, 400LL * 24 * 3600));
            }
        } else if (key == "expires" && !cookie.expires) {
            // Only the first Expires that curl_getdate can read is kept.
            const std::string date(value);
            const time_t when = curl_getdate(date.c_str(), nullptr);
            if (when != -1) {
                cookie.expires = SystemClock::from_time_t(when);
            }
        }
    }
    // Max-Age overrides Expires whatever their order in the attributes.
    if (max_age_expiry) {
        cookie.expires = max_age_expiry;
    }

    std::lock_guard lock(mutex_);
    auto same = std::find_if(cookies_.begin(), cookies_.end(), [&](const Cookie& stored) {
        return stored.name == cookie.name && stored.domain == cookie.domain &&
               stored.path == cookie.path;
    });
    const bool expired = cookie.expires && *cookie.expires <= now;
    // A stored cookie with the same name, domain and path is replaced in place, keeping its serial
    // and position, or erased when the new one has already expired.
    if (same != cookies_.end()) {
        if (expired) {
            cookies_.erase(same);
        } else {
            cookie.created = same->created;
            *same = std::move(cookie);
        }
        return true;
    }
    // An already expired cookie with nothing to replace is accepted but not stored.
    if (expired) {
        return true;
    }
    cookie.created = next_serial_++;
    cookies_.push_back(std::move(cookie));
    // Appends go to the back and replacements stay in place, so the front entry, evicted here, has
    // the lowest serial.
    if (cookies_.size() > kMaxCookies) {
        cookies_.erase(cookies_.begin());
    }
    return true;
}

void PlatformCookieStore::Clear() {
    std::lock_guard lock(mutex_);
    cookies_.clear();
}

// GetCookies calls this with mutex_ held. A cookie without expiry stays until Clear.
void PlatformCookieStore::DropExpired(SystemClock::time_point now) {
    std::erase_if(cookies_,
                  [now](const Cookie& cookie) { return cookie.expires && *cookie.expires <= now; });
}

}  // namespace quillark
