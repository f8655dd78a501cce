#include "cli/metrics_server.h"

#include <microhttpd.h>
#include <zlib.h>

#include <optional>
#include <string_view>
#include <utility>

#include "platform/net/listening_socket.h"

namespace quillark {
namespace {

constexpr std::string_view kPath = "/metrics";

std::string_view Trim(std::string_view text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Whether an Accept-Encoding value admits gzip: listed (or "*") without q=0.
bool AcceptsGzip(std::string_view header) {
    while (!header.empty()) {
        const size_t comma = std::min(header.find(','), header.size());
        std::string_view item = header.substr(0, comma);
        header.remove_prefix(std::min(comma + 1, header.size()));
        const size_t semicolon = std::min(item.find(';'), item.size());
        const std::string_view coding = Trim(item.substr(0, semicolon));
        if (coding != "gzip" && coding != "x-gzip" && coding != "*") {
            continue;
        }
        std::string_view parameters = Trim(item.substr(semicolon));
        const bool refused =
            parameters.starts_with(";") && Trim(parameters.substr(1)).starts_with("q=0") &&
            Trim(parameters.substr(1)).find_first_of("123456789") == std::string_view::npos;
        return !refused;
    }
    return false;
}

// `text` in gzip format, or nothing when zlib fails.
std::optional<std::string> Gzip(const std::string& text) {
    z_stream stream{};
    constexpr int kGzipWindowBits = 15 + 16;
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, kGzipWindowBits, 8,
                     Z_DEFAULT_STRATEGY) != Z_OK) {
        return std::nullopt;
    }
    std::string out(deflateBound(&stream, text.size()), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    stream.avail_in = static_cast<uInt>(text.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int result = deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    if (result != Z_STREAM_END) {
        return std::nullopt;
    }
    return out;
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
        return static_cast<MetricsServer*>(self)->Respond(connection, url, method) ? MHD_YES
                                                                                   : MHD_NO;
    }
};

MetricsServer::MetricsServer(Render render, std::string content_type)
    : render_(std::move(render)), content_type_(std::move(content_type)) {}

MetricsServer::~MetricsServer() {
    Stop();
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
    const std::string page = render_();
    const char* accepted =
        MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_ACCEPT_ENCODING);
    if (accepted != nullptr && AcceptsGzip(accepted)) {
        if (const std::optional<std::string> packed = Gzip(page)) {
            return Queue(connection, MHD_HTTP_OK, *packed,
                         {{MHD_HTTP_HEADER_CONTENT_TYPE, content_type_.c_str()},
                          {MHD_HTTP_HEADER_CONTENT_ENCODING, "gzip"},
                          {MHD_HTTP_HEADER_VARY, MHD_HTTP_HEADER_ACCEPT_ENCODING}});
        }
    }
    return Queue(connection, MHD_HTTP_OK, page,
                 {{MHD_HTTP_HEADER_CONTENT_TYPE, content_type_.c_str()},
                  {MHD_HTTP_HEADER_VARY, MHD_HTTP_HEADER_ACCEPT_ENCODING}});
}

bool MetricsServer::Start(const std::string& host, int port, std::string& error) {
    ListeningSocket listener = ListeningSocket::Open(host, port, error);
    if (!listener.IsOpen()) {
        return false;
    }
    const int bound_port = listener.Port();
    // One thread waits on every connection at once (the system's best way:
    // epoll on Linux, poll on Windows), so no client, however slow, holds up
    // another.
    daemon_ = MHD_start_daemon(MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_AUTO, 0, nullptr, nullptr,
                               &MetricsServerCallbacks::Answer, this, MHD_OPTION_LISTEN_SOCKET,
                               static_cast<MHD_socket>(listener.Native()),
                               MHD_OPTION_CONNECTION_LIMIT, kConnectionLimit,
                               MHD_OPTION_CONNECTION_TIMEOUT, kIdleTimeoutSeconds, MHD_OPTION_END);
    if (daemon_ == nullptr) {
        error = "the HTTP server could not start";
        return false;
    }
    (void)listener.Release();  // the daemon closes it when it stops
    port_ = bound_port;
    return true;
}

void MetricsServer::Stop() {
    if (daemon_ != nullptr) {
        MHD_stop_daemon(daemon_);
        daemon_ = nullptr;
    }
}

}  // namespace quillark
