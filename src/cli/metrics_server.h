#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace httplib {
class Server;
}

namespace quillark {

// Serves GET /metrics over HTTP on a thread of its own (and a small pool for
// the connections): the body comes from `render`, called for each request on
// a connection's thread. Any other path is 404; any other method on /metrics
// is 405.
class MetricsServer {
  public:
    using Render = std::function<std::string()>;

    MetricsServer(Render render, std::string content_type);
    ~MetricsServer();
    MetricsServer(const MetricsServer&) = delete;
    MetricsServer& operator=(const MetricsServer&) = delete;

    // Binds `host` (an address or a name; IPv6 without brackets) and `port`,
    // 0 for any free one, then starts serving. False with `error` saying why
    // when the address cannot be used.
    bool Start(const std::string& host, int port, std::string& error);
    // The port bound (the chosen one for 0); 0 before Start.
    int Port() const { return port_; }
    // Stops accepting and waits for the connections in progress; they give up
    // within the server's read and write time-outs (a second each).
    void Stop();

  private:
    void Route();

    Render render_;
    std::string content_type_;
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    std::atomic<bool> listening_ended_{false};
    int port_ = 0;
};

}  // namespace quillark
