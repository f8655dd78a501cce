/*
 * Fetches a list of URLs with GET over libcurl's multi interface, on the calling thread. GetAll
 * builds a BatchRun that opens up to max_in_flight slots, each an easy handle reused for one URL
 * after another so its connection can serve later requests. Run drives the multi handle; each
 * finished transfer is classified into an HttpFetchResult, reported to on_done with its URL's
 * index, and its slot refilled, so results come in completion order, not list order.
 */
#include "platform/http_batch.h"

#include <curl/curl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "platform/curl_global.h"
#include "platform/http_component.h"

namespace quillark {
namespace {

constexpr int kLongestPollMs = 1000;

// One slot of the batch: an easy handle that serves one exchange after another.
struct Transfer {
    // Null when libcurl cannot make a handle; StartNext then reports the URLs it takes as
    // unstarted.
    CURL* easy = curl_easy_init();
    std::size_t index = 0;
    std::string body;
    // Set by OnBody when the size limit stopped the body, so Classify can turn the write error
    // into kTooLarge.
    bool too_large = false;
    bool busy = false;
    // libcurl writes its text for a failure here; Configure empties it before each exchange.
    char error[CURL_ERROR_SIZE] = {};

    Transfer() = default;
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;
    ~Transfer() {
        if (easy != nullptr) {
            curl_easy_cleanup(easy);
        }
    }
};

struct MultiDeleter {
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};

// Returning less than offered makes libcurl end the transfer with CURLE_WRITE_ERROR. With 10 bytes
// left under kMaxBodyBytes, a 16-byte chunk is refused whole.
size_t OnBody(char* data, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    const size_t length = size * count;
    if (transfer->body.size() + length > HttpComponent::kMaxBodyBytes) {
        transfer->too_large = true;
        return 0;
    }
    transfer->body.append(data, length);
    return length;
}

bool StartsWithHttps(const std::string& url) {
    return url.size() >= 6 && strncasecmp(url.c_str(), "https:", 6) == 0;
}

// curl_easy_reset restores default options while keeping the handle's live connections and caches.
// The ok flag short-circuits, so after the first refused option the rest are skipped and false is
// returned. Redirects from an https URL may only lead to https, the empty proxy name bypasses any
// proxy, and MAXFILESIZE fails a transfer early when the announced size passes kMaxBodyBytes.
bool Configure(Transfer& transfer, const std::string& url, const HttpLimits& limits) {
    CURL* easy = transfer.easy;
    curl_easy_reset(easy);
    transfer.body.clear();
    transfer.too_large = false;
    transfer.error[0] = '\0';
    bool ok = true;
    auto set = [&](CURLoption option, auto value) {
        ok = ok && curl_easy_setopt(easy, option, value) == CURLE_OK;
    };
    set(CURLOPT_URL, url.c_str());
    set(CURLOPT_PRIVATE, &transfer);
    set(CURLOPT_NOSIGNAL, 1L);
    // A name look-up that outlives its time-out is left to finish on its own
    // thread instead of being waited for: a silent name server would
    // otherwise hold the caller for the resolver's own time-out.
    set(CURLOPT_QUICK_EXIT, 1L);
    set(CURLOPT_ERRORBUFFER, transfer.error);
    set(CURLOPT_PROTOCOLS_STR, "http,https");
    set(CURLOPT_REDIR_PROTOCOLS_STR, StartsWithHttps(url) ? "https" : "http,https");
    set(CURLOPT_FOLLOWLOCATION, 1L);
    set(CURLOPT_MAXREDIRS, 10L);
    set(CURLOPT_HTTPGET, 1L);
    set(CURLOPT_PROXY, "");
    set(CURLOPT_USERAGENT, HttpComponent::kDefaultUserAgent);
    set(CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(HttpComponent::kMaxBodyBytes));
    set(CURLOPT_CONNECTTIMEOUT_MS, limits.connect_ms);
    set(CURLOPT_TIMEOUT_MS, limits.total_ms);
    set(CURLOPT_WRITEFUNCTION, &OnBody);
    set(CURLOPT_WRITEDATA, &transfer);
    return ok;
}

HttpFailure TimedOutFailure(const Transfer& transfer) {
    // libcurl words a resolver time-out this way; the other time-outs differ
    // by whether the connection was made.
    if (std::strncmp(transfer.error, "Resolving timed out", 19) == 0) {
        return HttpFailure::kNameServerSilent;
    }
    // Connect time stays 0 when no connection was completed; above 0 the time-out came while
    // waiting for or reading the response.
    curl_off_t connected_us = 0;
    curl_easy_getinfo(transfer.easy, CURLINFO_CONNECT_TIME_T, &connected_us);
    return connected_us > 0 ? HttpFailure::kNoReply : HttpFailure::kConnectTimedOut;
}

HttpFailure Classify(CURLcode code, const Transfer& transfer) {
    // A completed exchange is kNone whatever its status, 404 included; Finish fills in the status.
    switch (code) {
        case CURLE_OK:
            return HttpFailure::kNone;
        case CURLE_URL_MALFORMAT:
        case CURLE_UNSUPPORTED_PROTOCOL:
            return HttpFailure::kInvalidUrl;
        case CURLE_COULDNT_RESOLVE_HOST:
            return HttpFailure::kNameNotFound;
        // Only errno ECONNREFUSED counts as refused; other socket errors stay kOther.
        case CURLE_COULDNT_CONNECT: {
            long os_error = 0;
            curl_easy_getinfo(transfer.easy, CURLINFO_OS_ERRNO, &os_error);
            return os_error == ECONNREFUSED ? HttpFailure::kRefused : HttpFailure::kOther;
        }
        case CURLE_OPERATION_TIMEDOUT:
            return TimedOutFailure(transfer);
        case CURLE_FILESIZE_EXCEEDED:
            return HttpFailure::kTooLarge;
        case CURLE_WRITE_ERROR:
            return transfer.too_large ? HttpFailure::kTooLarge : HttpFailure::kOther;
        default:
            return HttpFailure::kOther;
    }
}

// On failure the detail prefers the error buffer, which names the specific cause, over the code's
// generic text, and no body is returned. On success the body is moved out and cleared for the
// slot's next exchange.
HttpFetchResult Finish(CURLcode code, Transfer& transfer) {
    HttpFetchResult result;
    result.failure = Classify(code, transfer);
    if (result.failure != HttpFailure::kNone) {
        result.detail = transfer.error[0] != '\0' ? std::string(transfer.error)
                                                  : std::string(curl_easy_strerror(code));
        return result;
    }
    curl_easy_getinfo(transfer.easy, CURLINFO_RESPONSE_CODE, &result.status);
    const char* content_type = nullptr;
    if (curl_easy_getinfo(transfer.easy, CURLINFO_CONTENT_TYPE, &content_type) == CURLE_OK &&
        content_type != nullptr) {
        result.content_type = content_type;
    }
    result.body = std::move(transfer.body);
    transfer.body.clear();
    return result;
}

// A result for an exchange that never reached the network: kOther with the reason.
HttpFetchResult Unstarted(std::string detail) {
    HttpFetchResult result;
    result.failure = HttpFailure::kOther;
    result.detail = std::move(detail);
    return result;
}

// The exchanges of one GetAll call, fed into the slots as they free up.
class BatchRun {
  public:
    // Holds references to the caller's list, limits and callback; GetAll keeps them alive by
    // running in one statement.
    BatchRun(const std::vector<std::string>& urls, const HttpLimits& limits,
             const HttpBatch::OnDone& on_done)
        : urls_(urls), limits_(limits), on_done_(on_done) {}

    void Run() {
        // max_in_flight, at least 1, but no more than the URLs: 16 allowed and 3 URLs give 3
        // slots.
        const std::size_t slots = std::min<std::size_t>(
            static_cast<std::size_t>(std::max(limits_.max_in_flight, 1)), urls_.size());
        multi_.reset(curl_multi_init());
        if (!multi_) {
            FailTheRest("libcurl could not make a transfer engine");
            return;
        }
        // Keep every slot's connection open for the exchanges that follow.
        curl_multi_setopt(multi_.get(), CURLMOPT_MAXCONNECTS, static_cast<long>(slots));
        for (std::size_t i = 0; i < slots; ++i) {
            slots_.push_back(std::make_unique<Transfer>());
            StartNext(*slots_.back());
        }
        // active_ counts handles in the multi handle. Each round advances the transfers, reports
        // and refills finished ones, then waits up to kLongestPollMs for activity.
        while (active_ > 0) {
            int running = 0;
            if (curl_multi_perform(multi_.get(), &running) != CURLM_OK) {
                FailTheRest("libcurl's transfer engine failed");
                return;
            }
            CollectFinished();
            if (active_ > 0) {
                curl_multi_poll(multi_.get(), nullptr, 0, kLongestPollMs, nullptr);
            }
        }
    }

  private:
    // Starts the next waiting URL in `slot`, reporting those that cannot start.
    void StartNext(Transfer& slot) {
        // Takes URLs until one is added to the multi handle or none remain; a URL that cannot
        // start is reported at once.
        while (next_ < urls_.size()) {
            const std::size_t index = next_++;
            if (slot.easy == nullptr) {
                on_done_(index, Unstarted("libcurl could not make a transfer handle"));
                continue;
            }
            if (!Configure(slot, urls_[index], limits_) ||
                curl_multi_add_handle(multi_.get(), slot.easy) != CURLM_OK) {
                on_done_(index, Unstarted("libcurl refused the request for " + urls_[index]));
                continue;
            }
            slot.index = index;
            slot.busy = true;
            ++active_;
            return;
        }
    }

    void CollectFinished() {
        int queued = 0;
        // The slot comes from CURLINFO_PRIVATE; its result is read before the handle leaves the
        // multi handle, which must happen before StartNext adds it again.
        while (CURLMsg* message = curl_multi_info_read(multi_.get(), &queued)) {
            if (message->msg != CURLMSG_DONE) {
                continue;
            }
            CURL* easy = message->easy_handle;
            const CURLcode code = message->data.result;
            Transfer* transfer = nullptr;
            curl_easy_getinfo(easy, CURLINFO_PRIVATE, &transfer);
            HttpFetchResult result = Finish(code, *transfer);
            curl_multi_remove_handle(multi_.get(), easy);
            transfer->busy = false;
            --active_;
            on_done_(transfer->index, std::move(result));
            StartNext(*transfer);
        }
    }

    // Reports transfers in progress, then every URL not yet started, with one detail, and zeroes
    // active_ so Run's loop ends.
    void FailTheRest(const std::string& detail) {
        for (const auto& slot : slots_) {
            if (slot->busy) {
                curl_multi_remove_handle(multi_.get(), slot->easy);
                slot->busy = false;
                on_done_(slot->index, Unstarted(detail));
            }
        }
        active_ = 0;
        while (next_ < urls_.size()) {
            on_done_(next_++, Unstarted(detail));
        }
    }

    const std::vector<std::string>& urls_;
    const HttpLimits& limits_;
    const HttpBatch::OnDone& on_done_;
    std::unique_ptr<CURLM, MultiDeleter> multi_;
    std::vector<std::unique_ptr<Transfer>> slots_;
    std::size_t next_ = 0;
    int active_ = 0;
};

}  // namespace

void HttpBatch::GetAll(const std::vector<std::string>& urls, const HttpLimits& limits,
                       const OnDone& on_done) {
    // An empty list returns without touching libcurl or calling on_done.
    if (urls.empty()) {
        return;
    }
    EnsureCurlInitialised();
    BatchRun(urls, limits, on_done).Run();
}

HttpFetchResult HttpBatch::Get(const std::string& url, const HttpLimits& limits) {
    // Starts as kOther; the callback replaces it with the single URL's result.
    HttpFetchResult outcome;
    GetAll({url}, limits,
           [&outcome](std::size_t, HttpFetchResult result) { outcome = std::move(result); });
    return outcome;
}

}  // namespace quillark
