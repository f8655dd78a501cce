#include "cli/metrics_server.h"

#include <microhttpd.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string_view>
#include <utility>

#include "platform/net/listening_socket.h"
#include "platform/net/socket_shutdown.h"
#include "platform/sys/descriptor_limit.h"
#include "support/thread_start.h"
#include "text/ascii.h"

namespace quillark {
namespace {

constexpr std::string_view kPath = "/metrics";

// Whether an Accept-Encoding value admits gzip: listed (or "*") without q=0.
bool AcceptsGzip(std::string_view header) {
    while (!header.empty()) {
        const size_t comma = std::min(header.find(','), header.size());
        std::string_view item = header.substr(0, comma);
        header.remove_prefix(std::min(comma + 1, header.size()));
        const size_t semicolon = std::min(item.find(';'), item.size());
        const std::string_view coding = ascii::Trim(item.substr(0, semicolon));
        if (coding != "gzip" && coding != "x-gzip" && coding != "*") {
            continue;
        }
        std::string_view parameters = ascii::Trim(item.substr(semicolon));
        const bool refused =
            parameters.starts_with(";") && ascii::Trim(parameters.substr(1)).starts_with("q=0") &&
            ascii::Trim(parameters.substr(1)).find_first_of("123456789") == std::string_view::npos;
        return !refused;
    }
    return false;
}

using Headers = std::initializer_list<std::pair<const char*, const char*>>;

bool Queue(MHD_Connection* connection, unsigned status, const std::string& body, Headers headers) {
    MHD_Response* response = MHD_create_response_from_buffer(
        body.size(), const_cast<char*>(body.data()), MHD_RESPMEM_MUST_COPY);
    if (response == nullptr) {
        return false;
    }
    for (const auto& [name, value] : headers) {
        MHD_add_response_header(response, name, value);
    }
    const MHD_Result queued = MHD_queue_response(connection, status, response);
    MHD_destroy_response(response);
    return queued == MHD_YES;
}

void ReleasePage(void* holder) {
    delete static_cast<std::shared_ptr<const MetricsPage>*>(holder);
}

// An answer sending `body` from the page's own bytes: the response holds the
// page until the last connection sending it has done.
MHD_Response* PageResponse(const std::shared_ptr<const MetricsPage>& page, const std::string& body,
                           Headers headers) {
    auto holder = std::make_unique<std::shared_ptr<const MetricsPage>>(page);
    MHD_Response* response = MHD_create_response_from_buffer_with_free_callback_cls(
        body.size(), const_cast<char*>(body.data()), &ReleasePage, holder.get());
    if (response == nullptr) {
        return nullptr;
    }
    holder.release();  // the response owns it now: ReleasePage frees it
    for (const auto& [name, value] : headers) {
        MHD_add_response_header(response, name, value);
    }
    return response;
}

}  // namespace

struct MetricsServerCallbacks {
    // Called once the request's headers are in. Every answer is given then,
    // before any body: a body is never read, and the connection closes after
    // an answer that leaves one unread.
    static MHD_Result Answer(void* self, MHD_Connection* connection, const char* url,
                             const char* method, const char*, const char*, size_t*,
                             void** request_state) {
        if (*request_state != nullptr) {
            return MHD_NO;  // a body after the answer: end the connection
        }
        *request_state = self;
        auto& server = *static_cast<MetricsServer*>(self);
        if (const auto pending = server.pending_.find(connection);
            pending != server.pending_.end()) {
            pending->second.waiting = false;
        }
        return server.Respond(connection, url, method) ? MHD_YES : MHD_NO;
    }

    // A connection opens or closes: its request deadline starts or ends.
    static void Notify(void* self, MHD_Connection* connection, void**,
                       MHD_ConnectionNotificationCode code) {
        auto& pending = static_cast<MetricsServer*>(self)->pending_;
        if (code == MHD_CONNECTION_NOTIFY_CLOSED) {
            pending.erase(connection);
            return;
        }
        const MHD_ConnectionInfo* info =
            MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
        pending[connection] = {info != nullptr,
                               info != nullptr ? static_cast<std::uintptr_t>(info->connect_fd) : 0,
                               MetricsServer::Clock::now(), true};
    }

    // An answer has been sent: the next request on the connection has a
    // deadline of its own.
    static void Completed(void* self, MHD_Connection* connection, void**,
                          MHD_RequestTerminationCode) {
        auto& pending = static_cast<MetricsServer*>(self)->pending_;
        if (const auto found = pending.find(connection); found != pending.end()) {
            found->second.since = MetricsServer::Clock::now();
            found->second.waiting = true;
        }
    }
};

unsigned MetricsServer::ConnectionLimitFor(unsigned long long descriptor_limit) {
    constexpr unsigned long long kFewest = 32;
    constexpr unsigned long long kMost = 1024;
    return static_cast<unsigned>(std::clamp(descriptor_limit / 4, kFewest, kMost));
}

MetricsServer::MetricsServer(std::string content_type)
    : content_type_(std::move(content_type)), answers_(MakeAnswers(MetricsPage::Make({}))) {}

MetricsServer::~MetricsServer() {
    Stop();
    Release(answers_);
}

MetricsServer::Answers MetricsServer::MakeAnswers(
    const std::shared_ptr<const MetricsPage>& page) const {
    Answers answers;
    answers.plain = PageResponse(page, page->Text(),
                                 {{MHD_HTTP_HEADER_CONTENT_TYPE, content_type_.c_str()},
                                  {MHD_HTTP_HEADER_VARY, MHD_HTTP_HEADER_ACCEPT_ENCODING}});
    if (!page->Gzipped().empty()) {
        answers.gzipped = PageResponse(page, page->Gzipped(),
                                       {{MHD_HTTP_HEADER_CONTENT_TYPE, content_type_.c_str()},
                                        {MHD_HTTP_HEADER_CONTENT_ENCODING, "gzip"},
                                        {MHD_HTTP_HEADER_VARY, MHD_HTTP_HEADER_ACCEPT_ENCODING}});
    }
    return answers;
}

void MetricsServer::Release(Answers& answers) {
    for (MHD_Response* response : {answers.plain, answers.gzipped}) {
        if (response != nullptr) {
            MHD_destroy_response(response);  // freed once no connection sends it
        }
    }
    answers = {};
}

void MetricsServer::Publish(std::shared_ptr<const MetricsPage> page) {
    Answers fresh = MakeAnswers(page);
    {
        const std::lock_guard lock(answers_mutex_);
        std::swap(fresh, answers_);
    }
    Release(fresh);
}

bool MetricsServer::QueuePage(MHD_Connection* connection) {
    const char* accepted =
        MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_ACCEPT_ENCODING);
    const bool gzip = accepted != nullptr && AcceptsGzip(accepted);
    const std::lock_guard lock(answers_mutex_);
    MHD_Response* response =
        gzip && answers_.gzipped != nullptr ? answers_.gzipped : answers_.plain;
    return response != nullptr && MHD_queue_response(connection, MHD_HTTP_OK, response) == MHD_YES;
}

bool MetricsServer::Respond(MHD_Connection* connection, const std::string& path,
                            const std::string& method) {
    if (path != kPath) {
        return Queue(connection, MHD_HTTP_NOT_FOUND, "not found: the metrics are at /metrics\n",
                     {{MHD_HTTP_HEADER_CONTENT_TYPE, "text/plain"}});
    }
    if (method != MHD_HTTP_METHOD_GET && method != MHD_HTTP_METHOD_HEAD) {
        return Queue(
            connection, MHD_HTTP_METHOD_NOT_ALLOWED, "method not allowed: use GET\n",
            {{MHD_HTTP_HEADER_CONTENT_TYPE, "text/plain"}, {MHD_HTTP_HEADER_ALLOW, "GET, HEAD"}});
    }
    return QueuePage(connection);
}

Result<void> MetricsServer::Start(const std::string& host, int port) {
    Result<ListeningSocket> opened = ListeningSocket::Open(host, port);
    if (!opened.Ok()) {
        return Fail(opened.Reason());
    }
    ListeningSocket listener = std::move(opened).Value();
    const int bound_port = listener.Port();
    const unsigned limit = ConnectionLimitFor(OpenHandleLimit());
    // Bounded memory per connection: a scrape's request is a few hundred bytes.
    constexpr size_t kConnectionMemory = 32 * 1024;
    // One loop (the system's best: epoll on Linux, poll on Windows) waits on
    // every connection at once, so no client,
    // however slow, holds up another; it runs on a thread of ours so that it
    // can also enforce the request deadline, which the library has not.
    daemon_ = MHD_start_daemon(
        MHD_USE_AUTO, 0, nullptr, nullptr, &MetricsServerCallbacks::Answer, this,
        MHD_OPTION_LISTEN_SOCKET, static_cast<MHD_socket>(listener.Native()),
        MHD_OPTION_CONNECTION_LIMIT, limit, MHD_OPTION_PER_IP_CONNECTION_LIMIT, kPerAddressLimit,
        MHD_OPTION_CONNECTION_TIMEOUT, kIdleTimeoutSeconds, MHD_OPTION_CONNECTION_MEMORY_LIMIT,
        kConnectionMemory, MHD_OPTION_NOTIFY_CONNECTION, &MetricsServerCallbacks::Notify, this,
        MHD_OPTION_NOTIFY_COMPLETED, &MetricsServerCallbacks::Completed, this, MHD_OPTION_END);
    if (daemon_ == nullptr) {
        return Fail("the HTTP server could not start");
    }
    (void)listener.Release();  // the daemon closes it when it stops
    port_ = bound_port;
    connection_limit_ = limit;
    Result<std::jthread> loop = StartThread([this](const std::stop_token& stop) { Run(stop); });
    if (!loop.Ok()) {
        Stop();
        port_ = 0;
        connection_limit_ = 0;
        return Fail(loop.Reason());
    }
    loop_ = std::move(loop).Value();
    return {};
}

void MetricsServer::Run(const std::stop_token& stop) {
    // Short waits: Stop and overdue requests are seen within this.
    constexpr int32_t kWaitMilliseconds = 100;
    while (!stop.stop_requested()) {
        if (MHD_run_wait(daemon_, kWaitMilliseconds) != MHD_YES) {
            return;
        }
        ShutOverdueRequests();
    }
}

void MetricsServer::ShutOverdueRequests() {
    const Clock::time_point now = Clock::now();
    for (auto& [connection, request] : pending_) {
        if (request.waiting && now - request.since > kRequestDeadline && request.has_socket) {
            // The loop sees the end of the stream and closes the connection.
            ShutDownSocket(request.socket);
            request.waiting = false;
        }
    }
}

void MetricsServer::Stop() {
    if (loop_.joinable()) {
        loop_.request_stop();
        loop_.join();
    }
    if (daemon_ != nullptr) {
        MHD_stop_daemon(daemon_);
        daemon_ = nullptr;
    }
}

}  // namespace quillark
