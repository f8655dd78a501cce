#include "cli/metrics_server.h"

#include <httplib.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace quillark {
namespace {

constexpr const char* kPath = "/metrics";
// A scraper sends its request at once and reads the answer at once; a
// connection that stalls longer than this is dropped, which also bounds how
// long Stop waits for one.
constexpr time_t kTimeoutSeconds = 1;
// Scrapes are rare and short: a few threads serve them all.
constexpr size_t kConnectionThreads = 4;

// SO_REUSEADDR lets a restarted program bind again at once; unlike the
// library's SO_REUSEPORT it lets no second program share the port unnoticed.
void ReuseAddress(int socket) {
    int yes = 1;
    setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
}

}  // namespace

MetricsServer::MetricsServer(Render render, std::string content_type)
    : render_(std::move(render)),
      content_type_(std::move(content_type)),
      server_(std::make_unique<httplib::Server>()) {
    server_->new_task_queue = [] { return new httplib::ThreadPool(kConnectionThreads); };
    server_->set_socket_options(ReuseAddress);
    server_->set_read_timeout(kTimeoutSeconds, 0);
    server_->set_write_timeout(kTimeoutSeconds, 0);
    server_->set_keep_alive_timeout(kTimeoutSeconds);
    Route();
}

MetricsServer::~MetricsServer() {
    Stop();
}

void MetricsServer::Route() {
    // Before the library's own routing, so that every method, those it has no
    // handler kind for included, gets the same answers.
    server_->set_pre_routing_handler(
        [this](const httplib::Request& request, httplib::Response& response) {
            if (request.path != kPath) {
                response.status = 404;
                response.set_content("not found: the metrics are at /metrics\n", "text/plain");
            } else if (request.method != "GET" && request.method != "HEAD") {
                response.status = 405;
                response.set_header("Allow", "GET, HEAD");
                response.set_content("method not allowed: use GET\n", "text/plain");
            } else {
                response.set_content(render_(), content_type_.c_str());
                return httplib::Server::HandlerResponse::Handled;
            }
            // An unread request body would be taken for the next request.
            response.set_header("Connection", "close");
            return httplib::Server::HandlerResponse::Handled;
        });
}

bool MetricsServer::Start(const std::string& host, int port, std::string& error) {
    errno = 0;
    const int bound = port == 0 ? server_->bind_to_any_port(host)
                                : (server_->bind_to_port(host, port) ? port : -1);
    if (bound < 0) {
        const int reason = errno;
        error = reason != 0 ? std::strerror(reason) : "the address does not resolve";
        return false;
    }
    port_ = bound;
    thread_ = std::thread([this] {
        server_->listen_after_bind();
        listening_ended_ = true;
    });
    return true;
}

void MetricsServer::Stop() {
    if (!thread_.joinable()) {
        return;
    }
    // The library stops only a server that is running: one stopped just
    // after Start must first have begun to listen.
    while (!server_->is_running() && !listening_ended_) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (!listening_ended_) {
        server_->stop();
    }
    thread_.join();
}

}  // namespace quillark
