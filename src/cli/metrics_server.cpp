#include "cli/metrics_server.h"

#include <microhttpd.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <string_view>
#include <utility>

#include "text/ascii.h"

namespace quillark {
namespace {

constexpr std::string_view kPath = "/metrics";

// A socket descriptor closed when it goes out of scope, unless released.
class SocketHandle {
  public:
    explicit SocketHandle(int fd = -1) : fd_(fd) {}
    ~SocketHandle() {
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    SocketHandle(const SocketHandle&) = delete;
    SocketHandle& operator=(const SocketHandle&) = delete;
    SocketHandle(SocketHandle&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    SocketHandle& operator=(SocketHandle&& other) noexcept {
        std::swap(fd_, other.fd_);
        return *this;
    }

    int Get() const { return fd_; }
    int Release() { return std::exchange(fd_, -1); }

  private:
    int fd_;
};

// Binds and listens on one address; the reason, with the errno of the step
// that failed, in `error` otherwise.
SocketHandle Listen(const addrinfo& address, std::string& error) {
    SocketHandle handle(socket(address.ai_family, address.ai_socktype | SOCK_CLOEXEC, 0));
    if (handle.Get() < 0) {
        error = std::strerror(errno);
        return SocketHandle();
    }
    // A restarted program binds again at once; unlike SO_REUSEPORT this lets
    // no second program share the port unnoticed.
    const int yes = 1;
    setsockopt(handle.Get(), SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    if (address.ai_family == AF_INET6) {
        setsockopt(handle.Get(), IPPROTO_IPV6, IPV6_V6ONLY, &yes, sizeof yes);
    }
    // The kernel's largest queue: a flood of scrapes waits to be accepted
    // instead of being refused.
    if (bind(handle.Get(), address.ai_addr, address.ai_addrlen) != 0 ||
        listen(handle.Get(), SOMAXCONN) != 0) {
        error = std::strerror(errno);
        return SocketHandle();
    }
    return handle;
}

// A listening socket on the first usable address of `host`.
SocketHandle ListenOn(const std::string& host, int port, std::string& error) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const int resolved = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
    if (resolved != 0) {
        error = std::string("the address does not resolve: ") + gai_strerror(resolved);
        return SocketHandle();
    }
    SocketHandle handle;
    for (const addrinfo* address = found; address != nullptr && handle.Get() < 0;
         address = address->ai_next) {
        handle = Listen(*address, error);
    }
    freeaddrinfo(found);
    return handle;
}

int BoundPort(int fd) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        return 0;
    }
    return ntohs(address.ss_family == AF_INET6
                     ? reinterpret_cast<const sockaddr_in6&>(address).sin6_port
                     : reinterpret_cast<const sockaddr_in&>(address).sin_port);
}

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

// The descriptors this process may open; RLIM_INFINITY when unlimited.
unsigned long long DescriptorLimit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) {
        return 1024;  // the usual soft limit
    }
    return limit.rlim_cur;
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
        pending[connection] = {info != nullptr ? info->connect_fd : -1, MetricsServer::Clock::now(),
                               true};
    }

    // An answer has been sent: the next request on the connection has a
    // deadline of its own.
    static void Completed(void* self, MHD_Connection* connection, void**,
                          MHD_RequestTerminationCode) {
        auto& pending = static_cast<MetricsServer*>(self)->pending_;
        if (const auto found = pending.find(connection); found != pending.end()) {
            found->second = {found->second.fd, MetricsServer::Clock::now(), true};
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

bool MetricsServer::Start(const std::string& host, int port, std::string& error) {
    SocketHandle listener = ListenOn(host, port, error);
    if (listener.Get() < 0) {
        return false;
    }
    const int bound_port = BoundPort(listener.Get());
    const unsigned limit = ConnectionLimitFor(DescriptorLimit());
    // Bounded memory per connection: a scrape's request is a few hundred bytes.
    constexpr size_t kConnectionMemory = 32 * 1024;
    // One loop (epoll) waits on every connection at once, so no client,
    // however slow, holds up another; it runs on a thread of ours so that it
    // can also enforce the request deadline, which the library has not.
    daemon_ = MHD_start_daemon(
        MHD_USE_EPOLL, 0, nullptr, nullptr, &MetricsServerCallbacks::Answer, this,
        MHD_OPTION_LISTEN_SOCKET, listener.Get(), MHD_OPTION_CONNECTION_LIMIT, limit,
        MHD_OPTION_PER_IP_CONNECTION_LIMIT, kPerAddressLimit, MHD_OPTION_CONNECTION_TIMEOUT,
        kIdleTimeoutSeconds, MHD_OPTION_CONNECTION_MEMORY_LIMIT, kConnectionMemory,
        MHD_OPTION_NOTIFY_CONNECTION, &MetricsServerCallbacks::Notify, this,
        MHD_OPTION_NOTIFY_COMPLETED, &MetricsServerCallbacks::Completed, this, MHD_OPTION_END);
    if (daemon_ == nullptr) {
        error = "the HTTP server could not start";
        return false;
    }
    listener.Release();  // the daemon closes it when it stops
    port_ = bound_port;
    connection_limit_ = limit;
    loop_ = std::jthread([this](const std::stop_token& stop) { Run(stop); });
    return true;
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
        if (request.waiting && now - request.since > kRequestDeadline && request.fd >= 0) {
            // The loop sees the end of the stream and closes the connection.
            shutdown(request.fd, SHUT_RDWR);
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
