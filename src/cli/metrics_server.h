#pragma once

#include <functional>
#include <string>

struct MHD_Daemon;
struct MHD_Connection;

namespace quillark {

// Serves GET /metrics over HTTP from one event-driven thread: the body comes
// from `render`, called on that thread for each request. Any other path is
// 404; any other method on /metrics is 405. HEAD answers the headers alone;
// a client that accepts gzip gets the body compressed; a Range header is
// ignored (the whole page, 200).
//
// A slow or idle client holds one of many connection slots, never a thread,
// so scrapes are answered while others trickle; a connection idle for longer
// than the time-out is dropped. Stop ends every connection at once.
class MetricsServer {
  public:
    using Render = std::function<std::string()>;

    // At most this many connections at once; more wait in the listen queue.
    static constexpr unsigned kConnectionLimit = 256;
    // A connection that sends or reads nothing for this long is dropped.
    static constexpr unsigned kIdleTimeoutSeconds = 2;

    MetricsServer(Render render, std::string content_type);
    ~MetricsServer();
    MetricsServer(const MetricsServer&) = delete;
    MetricsServer& operator=(const MetricsServer&) = delete;

    // Binds `host` (a numeric address or a name; IPv6 without brackets) and
    // `port`, 0 for any free one, then starts serving. False with `error`
    // saying why when the address cannot be used.
    bool Start(const std::string& host, int port, std::string& error);
    // The port bound (the chosen one for 0); 0 before Start.
    int Port() const { return port_; }
    // Stops serving and closes every connection, whatever its clients do.
    void Stop();

  private:
    friend struct MetricsServerCallbacks;

    // Queues the answer to one request; false when the connection must close.
    bool Respond(MHD_Connection* connection, const std::string& path, const std::string& method);

    Render render_;
    std::string content_type_;
    MHD_Daemon* daemon_ = nullptr;
    int port_ = 0;
};

}  // namespace quillark
