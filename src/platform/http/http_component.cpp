/*
 * Implements an HTTP request object that is used in a fixed order: Open, then optional headers and
 * credentials, then Send, then, for an asynchronous exchange, WaitForResponse, and finally the
 * response getters. One libcurl easy handle is driven through a multi handle, either on the
 * caller's thread or on a worker thread, so that the loop can notice abort requests and
 * per-direction idle time-outs between libcurl steps. The mutex guards the shared phase (Idle,
 * Opened, Running, Done or Failed) and the failure fields, and a condition variable wakes waiters
 * when a transfer finishes. The libcurl callbacks fill the headers and body and refresh the
 * activity clock. Every public call reports its outcome twice: through its return value and
 * through HttpLastError.
 */
#include "platform/http/http_component.h"

#include <curl/curl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sstream>

#include "platform/http/curl_global.h"
#include "platform/http/http_body_text.h"
#include "platform/http/http_last_error.h"
#include "platform/http/http_text.h"
#include "support/thread_start.h"
#include "text/ascii.h"

namespace quillark {
namespace {

using Clock = std::chrono::steady_clock;

// Upper bound on each poll wait, so that idle time-outs are rechecked at least this often even
// when no socket activity wakes the loop.
constexpr int kLongestPollMs = 1000;

// True only for a non-empty text with no control, space, non-ASCII or listed separator byte. For
// example, "GET" passes, while "GE T" and "" fail. The same test checks both methods and header
// names.
bool IsToken(std::string_view text) {
    return !text.empty() && std::none_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte <= 0x20 || byte >= 0x7F || c == ':' || c == '(' || c == ')' || c == ',' ||
               c == ';' || c == '"' || c == '/' || c == '[' || c == ']' || c == '{' || c == '}';
    });
}

// The scheme of a URL libcurl accepts, lower-cased; empty when it is not one.
std::string SchemeOf(const std::string& url) {
    // The scheme is read only if the handle exists and libcurl parses the whole URL. curl_free and
    // curl_url_cleanup run on every path and accept null.
    CURLU* parsed = curl_url();
    std::string scheme;
    char* part = nullptr;
    if (parsed != nullptr && curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
        curl_url_get(parsed, CURLUPART_SCHEME, &part, 0) == CURLUE_OK) {
        for (const char* c = part; *c != '\0'; ++c) {
            scheme += ascii::Lower(*c);
        }
    }
    curl_free(part);
    curl_url_cleanup(parsed);
    return scheme;
}

// Proxy bypass lists are written with semicolons; libcurl wants commas.
std::string NoProxyList(std::string_view bypass_list) {
    std::string list;
    for (char c : bypass_list) {
        // Spaces become commas too, so "a.example; b.example" turns into "a.example,,b.example".
        list += (c == ';' || c == ' ') ? ',' : c;
    }
    return list;
}

}  // namespace

// Owns the libcurl handles of one component. The destructor frees the header list and cleans up
// each handle that was created, so a construction where one init failed is still released.
struct HttpComponent::Handles {
    CURL* easy = nullptr;
    CURLM* multi = nullptr;
    curl_slist* headers = nullptr;
    // libcurl writes its detailed message here during a transfer. RunTransfer empties the buffer
    // first, and Classify reads its prefix.
    char error[CURL_ERROR_SIZE] = {};

    ~Handles() {
        curl_slist_free_all(headers);
        if (easy != nullptr) {
            curl_easy_cleanup(easy);
        }
        if (multi != nullptr) {
            curl_multi_cleanup(multi);
        }
    }
};

// libcurl's global set-up has to run before any handle is made. On failure the result is null and
// the reason is stored in HttpLastError.
std::shared_ptr<HttpComponent> HttpComponent::Create() {
    EnsureCurlInitialised();
    std::shared_ptr<HttpComponent> component(new HttpComponent());
    if (component->handles_->easy == nullptr || component->handles_->multi == nullptr) {
        HttpLastError::Set("libcurl could not make a transfer handle");
        return nullptr;
    }
    return component;
}

// Either init may return null. The constructor leaves that for Create to detect.
HttpComponent::HttpComponent() : handles_(std::make_unique<Handles>()) {
    handles_->easy = curl_easy_init();
    handles_->multi = curl_multi_init();
}

// Stops and joins a running worker before the handles are destroyed, because the worker uses them
// and this object.
HttpComponent::~HttpComponent() {
    Abort();
}

// Resets the component for a new exchange: any worker is stopped, the phase returns to Idle with
// the failure cleared, and the headers and credentials of the last exchange are dropped. Only a
// valid method token together with an http or https URL moves the phase to Opened. Options, proxy,
// time-outs and certificate all persist across Open calls.
bool HttpComponent::Open(std::string_view method, std::string_view url, bool asynchronous) {
    Abort();
    JoinWorker();
    {
        std::lock_guard lock(mutex_);
        phase_ = Phase::kIdle;
        failure_.clear();
        failure_kind_ = HttpFailure::kOther;
    }
    request_headers_.clear();
    user_.clear();
    password_.clear();
    proxy_user_.clear();
    proxy_password_.clear();
    // A refusal leaves the phase Idle, so Send and SetRequestHeader fail until an Open succeeds.
    // Failure still reports the stored kind.
    if (!IsToken(method)) {
        return Refuse(HttpFailure::kOther, "Invalid method: " + std::string(method));
    }
    const std::string url_text(url);
    const std::string scheme = SchemeOf(url_text);
    if (scheme != "http" && scheme != "https") {
        return Refuse(HttpFailure::kInvalidUrl,
                      "The URL is invalid or its scheme is not http or https: " + url_text);
    }
    method_ = method;
    url_ = url_text;
    asynchronous_ = asynchronous;
    {
        std::lock_guard lock(mutex_);
        phase_ = Phase::kOpened;
    }
    HttpLastError::Clear();
    return true;
}

// Records the failure for Failure and FailureDetail without changing the phase, copies the reason
// into HttpLastError, and returns false so that callers can return its result directly.
bool HttpComponent::Refuse(HttpFailure failure, const std::string& reason) {
    {
        std::lock_guard lock(mutex_);
        failure_kind_ = failure;
        failure_ = reason;
    }
    HttpLastError::Set(reason);
    return false;
}

// Only allowed between a successful Open and Send, because Open empties the header list and Send
// hands it to libcurl.
bool HttpComponent::SetRequestHeader(std::string_view name, std::string_view value) {
    {
        std::lock_guard lock(mutex_);
        if (phase_ != Phase::kOpened) {
            HttpLastError::Set("SetRequestHeader needs an Open that has not been sent yet");
            return false;
        }
    }
    if (!IsToken(name) || http_text::HasControlCharacter(value)) {
        HttpLastError::Set("Invalid request header: " + std::string(name));
        return false;
    }
    // Replaces an earlier header of the same name, ignoring case. With the name "Accept", the
    // stored entries "accept: x" and "Accept;" are removed, but "Accept-Language: y" is kept,
    // because the character right after the name must be ':' or ';'.
    std::erase_if(request_headers_, [&](const std::string& header) {
        return ascii::EqualsIgnoringCase(std::string_view(header).substr(0, name.size()), name) &&
               header.size() > name.size() &&
               (header[name.size()] == ':' || header[name.size()] == ';');
    });
    // "Name;" is libcurl's spelling of a header sent with an empty value.
    request_headers_.push_back(value.empty() ? std::string(name) + ";"
                                             : std::string(name) + ": " + std::string(value));
    HttpLastError::Clear();
    return true;
}

bool HttpComponent::Send() {
    return StartSend(std::nullopt);
}

bool HttpComponent::Send(std::string_view body) {
    return StartSend(body);
}

bool HttpComponent::StartSend(std::optional<std::string_view> body) {
    {
        std::lock_guard lock(mutex_);
        if (phase_ != Phase::kOpened) {
            HttpLastError::Set("Send needs a successful Open first");
            return false;
        }
    }
    // The body is copied into a member because libcurl only receives a pointer to its bytes, and
    // those bytes must outlive the transfer.
    request_body_ = body ? std::optional<std::string>(std::string(*body)) : std::nullopt;
    // On this failure the phase stays Opened, so Send can be called again.
    if (!ConfigureTransfer()) {
        HttpLastError::Set("libcurl refused the request settings");
        return false;
    }
    // Cleared before the phase becomes Running, so that a stop left over from an earlier Abort
    // does not end the new exchange at once.
    abort_requested_ = false;
    {
        std::lock_guard lock(mutex_);
        phase_ = Phase::kRunning;
    }
    // Returns as soon as the worker has started. The outcome is collected by WaitForResponse. If
    // no thread can be made, the exchange is marked Failed with the thread's reason.
    if (asynchronous_) {
        Result<std::thread> worker = StartThread<std::thread>([this] { RunTransfer(); });
        if (!worker.Ok()) {
            FinishTransfer(HttpFailure::kOther, worker.Reason());
            HttpLastError::Set(worker.Reason());
            return false;
        }
        worker_ = std::move(worker).Value();
        HttpLastError::Clear();
        return true;
    }
    // Blocks the caller for the whole exchange. ResponseReady returns true only when the phase is
    // Done.
    RunTransfer();
    return ResponseReady();
}

// Rebuilds every libcurl setting from the member state, so options changed between exchanges take
// effect and no setting leaks from the previous exchange.
bool HttpComponent::ConfigureTransfer() {
    CURL* easy = handles_->easy;
    // A reset keeps the live connections, so the next exchange can reuse them.
    curl_easy_reset(easy);
    curl_slist_free_all(handles_->headers);
    handles_->headers = nullptr;
    for (const std::string& header : request_headers_) {
        handles_->headers = curl_slist_append(handles_->headers, header.c_str());
    }
    // No "Expect: 100-continue" round trip before a body.
    handles_->headers = curl_slist_append(handles_->headers, "Expect:");

    // Open already required an http or https scheme, so this case-insensitive prefix test
    // identifies https.
    const bool https = url_.size() >= 5 && ascii::EqualsIgnoringCase(url_.substr(0, 5), "https");
    // libcurl's connect time-out covers both look-up and connection, so when both limits are set
    // they are added: 5000 and 10000 give 15000 ms. If either limit is 0, connect_timeout_ms_ is
    // used alone.
    const long connect_ms = (resolve_timeout_ms_ > 0 && connect_timeout_ms_ > 0)
                                ? resolve_timeout_ms_ + connect_timeout_ms_
                                : connect_timeout_ms_;
    // A local copy is safe here because libcurl copies string options when they are set.
    const std::string agent = user_agent_.empty() ? std::string(kDefaultUserAgent) : user_agent_;

    bool ok = true;
    // Once a setopt fails, ok becomes false and the && skips every later call.
    auto set = [&](CURLoption option, auto value) {
        ok = ok && curl_easy_setopt(easy, option, value) == CURLE_OK;
    };
    set(CURLOPT_URL, url_.c_str());
    set(CURLOPT_NOSIGNAL, 1L);
    // A name look-up that outlives its time-out is left to finish on its own
    // thread instead of being waited for: a silent name server would
    // otherwise hold the caller for the resolver's own time-out.
    set(CURLOPT_QUICK_EXIT, 1L);
    set(CURLOPT_ERRORBUFFER, handles_->error);
    set(CURLOPT_PROTOCOLS_STR, "http,https");
    set(CURLOPT_REDIR_PROTOCOLS_STR, (https && !https_to_http_redirects_) ? "https" : "http,https");
    set(CURLOPT_FOLLOWLOCATION, follow_redirects_ ? 1L : 0L);
    set(CURLOPT_MAXREDIRS, static_cast<long>(max_redirects_));
    set(CURLOPT_HTTP_VERSION, http11_ ? CURL_HTTP_VERSION_1_1 : CURL_HTTP_VERSION_1_0);
    set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    set(CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(max_body_bytes_));
    set(CURLOPT_CONNECTTIMEOUT_MS, connect_ms);
    set(CURLOPT_TIMEOUT_MS, exchange_timeout_ms_);
    set(CURLOPT_USERAGENT, agent.c_str());
    set(CURLOPT_HTTPHEADER, handles_->headers);
    set(CURLOPT_HEADERFUNCTION, &HttpComponent::OnHeader);
    set(CURLOPT_HEADERDATA, this);
    set(CURLOPT_WRITEFUNCTION, &HttpComponent::OnBody);
    set(CURLOPT_WRITEDATA, this);
    set(CURLOPT_NOPROGRESS, 0L);
    set(CURLOPT_XFERINFOFUNCTION, &HttpComponent::OnProgress);
    set(CURLOPT_XFERINFODATA, this);
    set(CURLOPT_PREREQFUNCTION, &HttpComponent::OnConnected);
    set(CURLOPT_PREREQDATA, this);

    // A body makes libcurl send POST, and any other method name replaces that verb. Without a
    // body, GET and HEAD use their own options, and any other verb, such as DELETE, is sent as a
    // custom request.
    if (request_body_) {
        set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request_body_->size()));
        set(CURLOPT_POSTFIELDS, request_body_->data());
        if (method_ != "POST") {
            set(CURLOPT_CUSTOMREQUEST, method_.c_str());
        }
    } else if (method_ == "GET") {
        set(CURLOPT_HTTPGET, 1L);
    } else if (method_ == "HEAD") {
        set(CURLOPT_NOBODY, 1L);
    } else {
        set(CURLOPT_CUSTOMREQUEST, method_.c_str());
    }

    // The default setting leaves libcurl's own proxy choice in place. The direct setting passes an
    // empty proxy, which turns proxying off. The named setting passes both the server and the
    // bypass list.
    if (proxy_setting_ == kHttpProxyDirect) {
        set(CURLOPT_PROXY, "");
    } else if (proxy_setting_ == kHttpProxyNamed) {
        set(CURLOPT_PROXY, proxy_server_.c_str());
        set(CURLOPT_NOPROXY, NoProxyList(proxy_bypass_).c_str());
    }
    // Open clears the credentials, so they apply only to the exchange they were set for.
    // CURLAUTH_ANY lets libcurl choose among the schemes the server offers.
    if (!user_.empty()) {
        set(CURLOPT_USERNAME, user_.c_str());
        set(CURLOPT_PASSWORD, password_.c_str());
        set(CURLOPT_HTTPAUTH, CURLAUTH_ANY);
    }
    if (!proxy_user_.empty()) {
        set(CURLOPT_PROXYUSERNAME, proxy_user_.c_str());
        set(CURLOPT_PROXYPASSWORD, proxy_password_.c_str());
        set(CURLOPT_PROXYAUTH, CURLAUTH_ANY);
    }
    if (!client_certificate_.empty()) {
        set(CURLOPT_SSLCERT, client_certificate_.c_str());
    }
    // Any nonzero flag value switches off both peer and host checks, because the individual bits
    // are not told apart.
    if (ssl_ignore_flags_ != 0) {
        set(CURLOPT_SSL_VERIFYPEER, 0L);
        set(CURLOPT_SSL_VERIFYHOST, 0L);
    }
    return ok;
}

// Runs one exchange on whichever thread calls it. Every path ends in FinishTransfer, which sets
// the phase to Done or Failed and wakes waiters.
void HttpComponent::RunTransfer() {
    // Cleared before the handle is added, because the callbacks append to these members.
    status_ = 0;
    headers_.Clear();
    body_.clear();
    effective_url_.clear();
    transfer_failure_.clear();
    too_large_ = false;
    handles_->error[0] = '\0';
    connected_ = false;
    uploaded_ = 0;
    last_activity_ = Clock::now();

    CURL* easy = handles_->easy;
    CURLM* multi = handles_->multi;
    // A stop request ends the wait below at once, from whichever thread.
    const std::stop_callback abort_on_stop(stop_, [this, multi] {
        abort_requested_ = true;
        curl_multi_wakeup(multi);
    });
    // Taken back out after the loop, so the next exchange can add the same easy handle again.
    curl_multi_add_handle(multi, easy);
    bool finished = false;
    CURLcode result = CURLE_OK;
    std::string failure;
    HttpFailure kind = HttpFailure::kOther;
    while (true) {
        // Checked first too, so that an exchange begun after a stop opens
        // no connection.
        if (abort_requested_) {
            failure = "The request was aborted";
            break;
        }
        int running = 0;
        if (curl_multi_perform(multi, &running) != CURLM_OK) {
            failure = "libcurl's transfer engine failed";
            break;
        }
        int queued = 0;
        // Drains every queued message. Only a completion message ends the loop, and it carries
        // libcurl's result for the transfer.
        while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
            if (message->msg == CURLMSG_DONE) {
                finished = true;
                result = message->data.result;
            }
        }
        if (finished) {
            break;
        }
        if (abort_requested_) {
            continue;  // ends above
        }
        // Idle limits apply only after OnConnected, so look-up and connection stay under the
        // connect time-out alone.
        int wait_ms = kLongestPollMs;
        const bool sending =
            request_body_ && uploaded_ < static_cast<std::int64_t>(request_body_->size());
        const long idle_limit_ms = sending ? send_timeout_ms_ : receive_timeout_ms_;
        // The send limit applies while part of the body is still unsent, and the receive limit
        // applies after that. With a 3000 ms limit, 1200 ms idle gives a wait of min(1000, 1800) =
        // 1000 ms, while 2500 ms idle gives 500 ms, so the poll wakes exactly when the limit would
        // be reached.
        if (connected_ && idle_limit_ms > 0) {
            const auto idle =
                std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - last_activity_)
                    .count();
            if (idle >= idle_limit_ms) {
                kind = HttpFailure::kNoReply;
                failure = std::string("The operation timed out: nothing ") +
                          (sending ? "sent" : "received") + " for " +
                          std::to_string(idle_limit_ms) + " ms";
                break;
            }
            wait_ms = static_cast<int>(std::min<long long>(wait_ms, idle_limit_ms - idle));
        }
        // Returns on socket activity, on a wakeup from Abort or the stop callback, or once wait_ms
        // has passed.
        curl_multi_poll(multi, nullptr, 0, wait_ms, nullptr);
    }
    curl_multi_remove_handle(multi, easy);

    // Any HTTP status counts as success here, 404 included. Only transport failures lead to
    // Failed.
    if (finished && result == CURLE_OK) {
        long code = 0;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code);
        status_ = code;
        char* url = nullptr;
        if (curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &url) == CURLE_OK && url != nullptr) {
            effective_url_ = url;
        }
        FinishTransfer(HttpFailure::kNone, {});
        return;
    }
    // An empty failure means libcurl itself ended the transfer with an error. The message prefers
    // the callback's reason, then libcurl's error buffer, then the generic text for the code.
    if (failure.empty()) {
        kind = Classify(result);
        failure = !transfer_failure_.empty()   ? transfer_failure_
                  : handles_->error[0] != '\0' ? std::string(handles_->error)
                                               : std::string(curl_easy_strerror(result));
    }
    FinishTransfer(kind, std::move(failure));
}

// Maps a libcurl result code to a failure kind. It uses the handle's info and error buffer, so it
// is only meaningful right after the transfer that produced the code.
HttpFailure HttpComponent::Classify(int code) const {
    CURL* easy = handles_->easy;
    switch (static_cast<CURLcode>(code)) {
        case CURLE_URL_MALFORMAT:
        case CURLE_UNSUPPORTED_PROTOCOL:
            return HttpFailure::kInvalidUrl;
        case CURLE_COULDNT_RESOLVE_HOST:
            return HttpFailure::kNameNotFound;
        // Refused is reported only when the OS error was ECONNREFUSED. Every other connect failure
        // becomes kOther.
        case CURLE_COULDNT_CONNECT: {
            long os_error = 0;
            curl_easy_getinfo(easy, CURLINFO_OS_ERRNO, &os_error);
            return os_error == ECONNREFUSED ? HttpFailure::kRefused : HttpFailure::kOther;
        }
        case CURLE_OPERATION_TIMEDOUT: {
            // libcurl words a resolver time-out this way; the other time-outs
            // differ by whether the connection was made.
            if (std::strncmp(handles_->error, "Resolving timed out", 19) == 0) {
                return HttpFailure::kNameServerSilent;
            }
            // The connect time stays 0 when no connection was made, so a time-out before
            // connecting is a connect time-out, and one after connecting is a missing reply.
            curl_off_t connected_us = 0;
            curl_easy_getinfo(easy, CURLINFO_CONNECT_TIME_T, &connected_us);
            return connected_us > 0 ? HttpFailure::kNoReply : HttpFailure::kConnectTimedOut;
        }
        case CURLE_FILESIZE_EXCEEDED:
            return HttpFailure::kTooLarge;
        // OnHeader and OnBody return 0 when over their limit, after setting too_large_, and
        // libcurl reports that as a write error.
        case CURLE_WRITE_ERROR:
            return too_large_ ? HttpFailure::kTooLarge : HttpFailure::kOther;
        default:
            return HttpFailure::kOther;
    }
}

// The phase and the failure change together under the lock, and only then are all waiters woken.
void HttpComponent::FinishTransfer(HttpFailure failure, std::string detail) {
    {
        std::lock_guard lock(mutex_);
        phase_ = failure == HttpFailure::kNone ? Phase::kDone : Phase::kFailed;
        failure_kind_ = failure;
        failure_ = std::move(detail);
    }
    finished_.notify_all();
}

// Reports kNone only after a successful exchange. In Idle it reports the kind that Refuse stored,
// while Opened and Running report kOther.
HttpFailure HttpComponent::Failure() const {
    std::lock_guard lock(mutex_);
    switch (phase_) {
        case Phase::kDone:
            return HttpFailure::kNone;
        case Phase::kFailed:
        case Phase::kIdle:
            return failure_kind_;
        default:
            return HttpFailure::kOther;
    }
}

// The detail is empty after success, and otherwise is the reason from Refuse or from the last
// transfer.
std::string HttpComponent::FailureDetail() const {
    std::lock_guard lock(mutex_);
    return phase_ == Phase::kDone ? std::string() : failure_;
}

// Only valid after Send. A timeout of 0 or less waits without limit.
bool HttpComponent::WaitForResponse(long timeout_seconds) {
    {
        std::unique_lock lock(mutex_);
        if (phase_ == Phase::kIdle || phase_ == Phase::kOpened) {
            HttpLastError::Set("WaitForResponse needs a Send first");
            return false;
        }
        auto over = [this] { return phase_ != Phase::kRunning; };
        // A timed-out wait returns false while the worker keeps running. A later wait, Abort or
        // Open ends it.
        if (timeout_seconds <= 0) {
            finished_.wait(lock, over);
        } else if (!finished_.wait_for(lock, std::chrono::seconds(timeout_seconds), over)) {
            HttpLastError::Set("No response within " + std::to_string(timeout_seconds) + " s");
            return false;
        }
    }
    // The worker returns right after FinishTransfer, so this join is brief and frees worker_ for
    // the next Send.
    JoinWorker();
    return ResponseReady();
}

// Affects only an asynchronous exchange that has a worker. The transfer then finishes as Failed
// with "The request was aborted", and the join waits for that to happen.
void HttpComponent::Abort() {
    if (worker_.joinable()) {
        abort_requested_ = true;
        curl_multi_wakeup(handles_->multi);
        worker_.join();
    }
    HttpLastError::Clear();
}

void HttpComponent::JoinWorker() {
    if (worker_.joinable()) {
        worker_.join();
    }
}

// Gate for every response getter: it returns true only when the phase is Done, and sets or clears
// HttpLastError to match.
bool HttpComponent::ResponseReady() const {
    std::lock_guard lock(mutex_);
    switch (phase_) {
        case Phase::kDone:
            HttpLastError::Clear();
            return true;
        case Phase::kFailed:
            HttpLastError::Set(failure_);
            return false;
        case Phase::kRunning:
            HttpLastError::Set("The response has not arrived yet");
            return false;
        default:
            HttpLastError::Set("No response: Send has not been called");
            return false;
    }
}

// 0 means the response is not ready.
long HttpComponent::Status() const {
    return ResponseReady() ? status_ : 0;
}

std::string HttpComponent::StatusText() const {
    return ResponseReady() ? headers_.StatusText() : std::string();
}

std::string HttpComponent::ResponseText() const {
    if (!ResponseReady()) {
        return {};
    }
    // Decodes with the response's own Content-Type. For example, "text/html; charset=gbk" with an
    // all-ASCII body returns the bytes unchanged.
    return HttpBodyText::Decode(body_, HeaderValue("Content-Type"));
}

std::string HttpComponent::ResponseBody() const {
    return ResponseReady() ? body_ : std::string();
}

std::shared_ptr<std::istream> HttpComponent::ResponseStream() const {
    if (!ResponseReady()) {
        return nullptr;
    }
    return std::make_shared<std::istringstream>(body_);
}

std::string HttpComponent::GetResponseHeader(std::string_view name) const {
    if (!ResponseReady()) {
        return {};
    }
    std::string value = HeaderValue(name);
    // A missing header and an empty one both give an empty value. Only HttpLastError tells the two
    // apart.
    if (value.empty()) {
        HttpLastError::Set("The response has no header " + std::string(name));
    }
    return value;
}

std::string HttpComponent::GetAllResponseHeaders() const {
    return ResponseReady() ? headers_.All() : std::string();
}

// No readiness check is made here. Callers check ResponseReady first.
std::string HttpComponent::HeaderValue(std::string_view name) const {
    return headers_.Value(name);
}

// Each value must be -1, 0 or positive. The values persist across Open calls and are used by the
// next Send.
bool HttpComponent::SetTimeouts(long resolve_ms, long connect_ms, long send_ms, long receive_ms) {
    for (long value : {resolve_ms, connect_ms, send_ms, receive_ms}) {
        if (value < -1) {
            HttpLastError::Set("A time-out must be -1, 0 or a positive number of milliseconds");
            return false;
        }
    }
    // -1 and 0 are both stored as 0, which means no idle limit. For example, (-1, 5000, 0, 30000)
    // stores 0, 5000, 0, 30000.
    auto unlimited_as_zero = [](long value) { return value < 0 ? 0L : value; };
    resolve_timeout_ms_ = unlimited_as_zero(resolve_ms);
    connect_timeout_ms_ = unlimited_as_zero(connect_ms);
    send_timeout_ms_ = unlimited_as_zero(send_ms);
    receive_timeout_ms_ = unlimited_as_zero(receive_ms);
    HttpLastError::Clear();
    return true;
}

// A limit on the whole exchange, passed to libcurl as its total time-out. 0 means no limit.
bool HttpComponent::SetExchangeTimeout(long total_ms) {
    if (total_ms < 0) {
        HttpLastError::Set("The exchange time-out must be 0 or a positive number of milliseconds");
        return false;
    }
    exchange_timeout_ms_ = total_ms;
    HttpLastError::Clear();
    return true;
}

// The setting must fall between kHttpProxyDefault and kHttpProxyNamed. It takes effect at the next
// Send.
bool HttpComponent::SetProxy(int setting, std::string_view server, std::string_view bypass_list) {
    if (setting < kHttpProxyDefault || setting > kHttpProxyNamed ||
        http_text::HasControlCharacter(server) || http_text::HasControlCharacter(bypass_list)) {
        HttpLastError::Set("Invalid proxy setting");
        return false;
    }
    proxy_setting_ = setting;
    proxy_server_ = server;
    proxy_bypass_ = bypass_list;
    HttpLastError::Clear();
    return true;
}

// Flags 0 sets the server credentials and 1 sets the proxy credentials. Setting them needs the
// Opened phase because Open clears both pairs.
bool HttpComponent::SetCredentials(std::string_view user, std::string_view password, int flags) {
    bool opened = false;
    {
        std::lock_guard lock(mutex_);
        opened = phase_ == Phase::kOpened;
    }
    if ((flags != 0 && flags != 1) || !opened) {
        HttpLastError::Set("SetCredentials needs an Open and flags 0 (server) or 1 (proxy)");
        return false;
    }
    (flags == 0 ? user_ : proxy_user_) = user;
    (flags == 0 ? password_ : proxy_password_) = password;
    HttpLastError::Clear();
    return true;
}

HttpValue HttpComponent::Option(int index) const {
    HttpLastError::Clear();
    switch (index) {
        case kHttpOptionUserAgent:
            return user_agent_.empty() ? std::string(kDefaultUserAgent) : user_agent_;
        case kHttpOptionUrl: {
            std::lock_guard lock(mutex_);
            // After a finished exchange this is the URL libcurl ended at, for example after a
            // redirect. Otherwise it is the URL given to Open.
            return (phase_ == Phase::kDone && !effective_url_.empty()) ? effective_url_ : url_;
        }
        case kHttpOptionSslErrorIgnoreFlags:
            return ssl_ignore_flags_;
        case kHttpOptionEnableRedirects:
            return follow_redirects_;
        case kHttpOptionHttpsToHttpRedirects:
            return https_to_http_redirects_;
        case kHttpOptionMaxRedirects:
            return max_redirects_;
        case kHttpOptionEnableHttp11:
            return http11_;
        default:
            HttpLastError::Set("Unsupported option " + std::to_string(index));
            return {};
    }
}

// Numeric options accept an integer or a bool, with true counting as 1. The user agent accepts
// only a string. Any other pairing, an unknown index or a negative redirect limit is refused, and
// nothing changes.
bool HttpComponent::SetOption(int index, const HttpValue& value) {
    const auto* text = std::get_if<std::string>(&value);
    std::optional<std::int64_t> number;
    if (const auto* integer = std::get_if<std::int64_t>(&value)) {
        number = *integer;
    } else if (const auto* flag = std::get_if<bool>(&value)) {
        number = *flag ? 1 : 0;
    }
    bool accepted = true;
    if (index == kHttpOptionUserAgent && text != nullptr &&
        !http_text::HasControlCharacter(*text)) {
        user_agent_ = *text;
    } else if (index == kHttpOptionSslErrorIgnoreFlags && number) {
        ssl_ignore_flags_ = *number;
    } else if (index == kHttpOptionEnableRedirects && number) {
        follow_redirects_ = *number != 0;
    } else if (index == kHttpOptionHttpsToHttpRedirects && number) {
        https_to_http_redirects_ = *number != 0;
    } else if (index == kHttpOptionMaxRedirects && number && *number >= 0) {
        max_redirects_ = *number;
    } else if (index == kHttpOptionEnableHttp11 && number) {
        http11_ = *number != 0;
    } else {
        accepted = false;
    }
    if (!accepted) {
        HttpLastError::Set("Option " + std::to_string(index) + " cannot take that value");
        return false;
    }
    HttpLastError::Clear();
    return true;
}

bool HttpComponent::SetClientCertificate(std::string_view certificate_file) {
    if (http_text::HasControlCharacter(certificate_file)) {
        HttpLastError::Set("Invalid certificate file name");
        return false;
    }
    client_certificate_ = certificate_file;
    HttpLastError::Clear();
    return true;
}

// Only values from 0 to 2 are stored.
bool HttpComponent::SetAutoLogonPolicy(int policy) {
    if (policy < 0 || policy > 2) {
        HttpLastError::Set("The auto-logon policy must be 0, 1 or 2");
        return false;
    }
    auto_logon_policy_ = policy;
    HttpLastError::Clear();
    return true;
}

// Returns the message recorded by the latest call. Successful calls clear it.
std::string HttpComponent::LastError() {
    return HttpLastError::Get();
}

// Called by libcurl once per header line, on the transfer's thread. Each call refreshes the idle
// clock.
size_t HttpComponent::OnHeader(char* data, size_t size, size_t count, void* self_pointer) {
    auto* self = static_cast<HttpComponent*>(self_pointer);
    const size_t length = size * count;
    self->last_activity_ = Clock::now();
    switch (self->headers_.Take(std::string_view(data, length))) {
        case ResponseHeaders::Taken::kNewResponse:
            // A new response (after a redirect or an interim 1xx): start over.
            self->body_.clear();
            return length;
        case ResponseHeaders::Taken::kTooLarge:
            self->transfer_failure_ = "The response headers are larger than " +
                                      std::to_string(ResponseHeaders::kMaxBytes) + " bytes";
            self->too_large_ = true;
            // Returning less than the length makes libcurl end the transfer with a write error,
            // which Classify turns into kTooLarge.
            return 0;
        case ResponseHeaders::Taken::kHeader:
        case ResponseHeaders::Taken::kEnd:
            break;
    }
    return length;
}

// Appends each body chunk while the total stays within max_body_bytes_.
size_t HttpComponent::OnBody(char* data, size_t size, size_t count, void* self_pointer) {
    auto* self = static_cast<HttpComponent*>(self_pointer);
    const size_t length = size * count;
    self->last_activity_ = Clock::now();
    // For example, with a limit of 1000 and 900 bytes held, a 200-byte chunk gives 1100, so 0 is
    // returned and the transfer ends as too large.
    if (self->body_.size() + length > self->max_body_bytes_) {
        self->transfer_failure_ =
            "The response body is larger than " + std::to_string(self->max_body_bytes_) + " bytes";
        self->too_large_ = true;
        return 0;
    }
    self->body_.append(data, length);
    return length;
}

// Only the upload count matters. The idle clock moves only when more bytes have been sent, so a
// stalled upload still times out while progress calls keep arriving.
int HttpComponent::OnProgress(void* self_pointer, std::int64_t, std::int64_t, std::int64_t,
                              std::int64_t up_now) {
    auto* self = static_cast<HttpComponent*>(self_pointer);
    if (up_now > self->uploaded_) {
        self->uploaded_ = up_now;
        self->last_activity_ = Clock::now();
    }
    return 0;
}

// libcurl calls this once the connection is ready and before the request goes out. It arms the
// idle time-outs in RunTransfer.
int HttpComponent::OnConnected(void* self_pointer, char*, char*, int, int) {
    auto* self = static_cast<HttpComponent*>(self_pointer);
    self->connected_ = true;
    self->last_activity_ = Clock::now();
    return CURL_PREREQFUNC_OK;
}

}  // namespace quillark
