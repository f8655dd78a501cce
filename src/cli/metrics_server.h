#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>

#include "cli/metrics_page.h"
#include "support/result.h"

struct MHD_Daemon;
struct MHD_Connection;
struct MHD_Response;

namespace quillark {

// Serves GET /metrics over HTTP from one event loop on one thread of its own:
// the body is the page last published, sent from shared bytes with no copy
// and no rendering per request. Any other path is 404; any other method on
// /metrics is 405. HEAD answers the headers alone; a client that accepts gzip
// gets the page compressed; a Range header is ignored (the whole page, 200).
//
// A slow or idle client holds one connection slot, never a thread, and only
// for so long: a request must be in within kRequestDeadline of the
// connection (or of the answer before it), however slowly its bytes trickle;
// a connection silent for kIdleTimeoutSeconds is dropped; one address holds
// at most kPerAddressLimit connections (the rest are closed as they come), so
// clients from other addresses are served whatever one address does. Stop
// ends every connection at once.
class MetricsServer {
  public:
    // Connections one client address may hold at once; a scraper needs one.
    static constexpr unsigned kPerAddressLimit = 16;
    // A connection that sends or reads nothing for this long is dropped.
    static constexpr unsigned kIdleTimeoutSeconds = 2;
    // A request's headers must all be in this long after the connection was
    // made or the previous answer sent.
    static constexpr std::chrono::seconds kRequestDeadline{3};

    // At most this many connections at once (more wait in the listen queue):
    // a quarter of the descriptors the process may open, so that the probes
    // keep theirs, within [32, 1024].
    static unsigned ConnectionLimitFor(unsigned long long descriptor_limit);

    explicit MetricsServer(std::string content_type);
    ~MetricsServer();
    MetricsServer(const MetricsServer&) = delete;
    MetricsServer& operator=(const MetricsServer&) = delete;

    // Serves `page` from now on (an empty page until the first); any thread
    // may publish. Requests already answered keep the page they got.
    void Publish(std::shared_ptr<const MetricsPage> page);

    // Binds `host` (a numeric address or a name; IPv6 without brackets) and
    // `port`, 0 for any free one, then starts serving; a failure saying why
    // when the address cannot be used.
    Result<void> Start(const std::string& host, int port);
    // The port bound (the chosen one for 0); 0 before Start.
    int Port() const { return port_; }
    // The connection limit in force (see ConnectionLimitFor); 0 before Start.
    unsigned ConnectionLimit() const { return connection_limit_; }
    // Stops serving and closes every connection, whatever its clients do.
    void Stop();

  private:
    friend struct MetricsServerCallbacks;
    using Clock = std::chrono::steady_clock;

    // The page's two answers, made once per page and shared by every request;
    // each holds the page until the last connection sending it is done.
    struct Answers {
        MHD_Response* plain = nullptr;
        MHD_Response* gzipped = nullptr;  // none when the page could not be compressed
    };
    // A connection whose request is not (yet) all in.
    struct PendingRequest {
        bool has_socket = false;
        std::uintptr_t socket = 0;  // the system's handle
        Clock::time_point since;
        bool waiting = true;
    };

    // Queues the answer to one request; false when the connection must close.
    bool Respond(MHD_Connection* connection, const std::string& path, const std::string& method);
    bool QueuePage(MHD_Connection* connection);
    Answers MakeAnswers(const std::shared_ptr<const MetricsPage>& page) const;
    static void Release(Answers& answers);

    // The event loop; ends when Stop asks.
    void Run(const std::stop_token& stop);
    // Shuts the sockets of requests past their deadline; the loop then closes them.
    void ShutOverdueRequests();

    const std::string content_type_;
    std::mutex answers_mutex_;
    Answers answers_;
    // Touched only on the loop's thread (every callback runs there).
    std::unordered_map<MHD_Connection*, PendingRequest> pending_;
    MHD_Daemon* daemon_ = nullptr;
    int port_ = 0;
    unsigned connection_limit_ = 0;
    std::jthread loop_;  // last: joined before the rest goes
};

}  // namespace quillark
