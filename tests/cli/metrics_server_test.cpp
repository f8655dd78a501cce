// The metrics server over real loopback connections: the answers a scraper
// gets, and scrapes and Stop while other clients trickle or sit idle.
#include "cli/metrics_server.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace quillark {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr const char* kContentType = "text/plain; version=0.0.4; charset=utf-8";

// A page large enough that ranges over it would add up.
std::string SamplePage() {
    std::string page;
    for (int i = 0; i < 200; ++i) {
        page += "quillark_sample{n=\"" + std::to_string(i) + "\"} " + std::to_string(i) + "\n";
    }
    return page;
}

// A connected loopback client socket, closed with the object.
class Client {
  public:
    explicit Client(int port) : fd_(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        const timeval limit{5, 0};
        setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    }
    ~Client() { close(fd_); }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    bool Connected() const { return connected_; }
    bool Send(std::string_view text) {
        return send(fd_, text.data(), text.size(), MSG_NOSIGNAL) ==
               static_cast<ssize_t>(text.size());
    }
    // Everything until the server closes (or 5 s of silence).
    std::string ReadAll() {
        std::string text;
        char buffer[4096];
        for (ssize_t n; (n = recv(fd_, buffer, sizeof buffer, 0)) > 0;) {
            text.append(buffer, static_cast<size_t>(n));
        }
        return text;
    }

  private:
    int fd_;
    bool connected_ = false;
};

struct Response {
    int status = 0;
    std::string head;  // status line and headers
    std::string body;

    bool HasHeader(const std::string& line) const {
        return head.find("\r\n" + line + "\r\n") != std::string::npos;
    }
};

Response Parse(const std::string& text) {
    Response response;
    const size_t end = text.find("\r\n\r\n");
    if (text.rfind("HTTP/1.1 ", 0) != 0 || end == std::string::npos) {
        return response;
    }
    response.status = std::stoi(text.substr(9, 3));
    response.head = text.substr(0, end + 2);
    response.body = text.substr(end + 4);
    return response;
}

// One request on a fresh connection, `extra` being more header lines.
Response Exchange(int port, const std::string& method, const std::string& path,
                  const std::string& extra = "", const std::string& body = "") {
    Client client(port);
    if (!client.Connected()) {
        return {};
    }
    std::string request =
        method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + extra + "Connection: close\r\n";
    if (!body.empty()) {
        request += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    }
    client.Send(request + "\r\n" + body);
    return Parse(client.ReadAll());
}

std::string Gunzip(const std::string& packed) {
    z_stream stream{};
    if (inflateInit2(&stream, 15 + 16) != Z_OK) {
        return {};
    }
    std::string out;
    char buffer[4096];
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
    stream.avail_in = static_cast<uInt>(packed.size());
    int result = Z_OK;
    while (result == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef*>(buffer);
        stream.avail_out = sizeof buffer;
        result = inflate(&stream, Z_NO_FLUSH);
        out.append(buffer, sizeof buffer - stream.avail_out);
    }
    inflateEnd(&stream);
    return result == Z_STREAM_END ? out : std::string();
}

class MetricsServerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(server_.Start("127.0.0.1", 0, error)) << error;
        ASSERT_GT(server_.Port(), 0);
    }

    const std::string page_ = SamplePage();
    MetricsServer server_{[this] { return page_; }, kContentType};
};

TEST_F(MetricsServerTest, AnswersGetHeadAndGzipAndRefusesOtherPathsAndMethods) {
    const Response get = Exchange(server_.Port(), "GET", "/metrics");
    EXPECT_EQ(get.status, 200);
    EXPECT_EQ(get.body, page_);
    EXPECT_TRUE(get.HasHeader(std::string("Content-Type: ") + kContentType)) << get.head;

    const Response head = Exchange(server_.Port(), "HEAD", "/metrics");
    EXPECT_EQ(head.status, 200);
    EXPECT_EQ(head.body, "");
    EXPECT_TRUE(head.HasHeader("Content-Length: " + std::to_string(page_.size()))) << head.head;

    const Response packed =
        Exchange(server_.Port(), "GET", "/metrics", "Accept-Encoding: deflate, gzip\r\n");
    EXPECT_EQ(packed.status, 200);
    EXPECT_TRUE(packed.HasHeader("Content-Encoding: gzip")) << packed.head;
    EXPECT_EQ(Gunzip(packed.body), page_);
    const Response refused =
        Exchange(server_.Port(), "GET", "/metrics", "Accept-Encoding: gzip;q=0\r\n");
    EXPECT_EQ(refused.body, page_);

    EXPECT_EQ(Exchange(server_.Port(), "GET", "/").status, 404);
    EXPECT_EQ(Exchange(server_.Port(), "GET", "/metrics/x").status, 404);
    for (const char* method : {"POST", "PUT", "DELETE", "OPTIONS"}) {
        const Response answer = Exchange(server_.Port(), method, "/metrics", "", "x=1");
        EXPECT_EQ(answer.status, 405) << method;
        EXPECT_TRUE(answer.HasHeader("Allow: GET, HEAD")) << answer.head;
    }
}

TEST_F(MetricsServerTest, IgnoresRangesAndSendsTheWholePageOnce) {
    // Thousands of overlapping ranges: a server that honoured them would
    // send the page thousands of times over.
    std::string ranges = "Range: bytes=0-";
    for (int i = 0; i < 2600; ++i) {
        ranges += ",0-" + std::to_string(page_.size() - 1);
    }
    const Response answer = Exchange(server_.Port(), "GET", "/metrics", ranges + "\r\n");
    // Too long a header may be refused outright; never a multipart answer.
    if (answer.status == 200) {
        EXPECT_EQ(answer.body, page_);
    } else {
        EXPECT_EQ(answer.status / 100, 4) << answer.head;
    }
    const Response one = Exchange(server_.Port(), "GET", "/metrics", "Range: bytes=0-9\r\n");
    EXPECT_EQ(one.status, 200);
    EXPECT_EQ(one.body, page_);
    EXPECT_EQ(one.head.find("Content-Range"), std::string::npos);
}

// Clients that each send one byte of a request every 200 ms, never finishing
// it, while the object lives.
class TricklingClients {
  public:
    TricklingClients(int port, int count) {
        for (int i = 0; i < count; ++i) {
            clients_.push_back(std::make_unique<Client>(port));
        }
        thread_ = std::thread([this] {
            const std::string request =
                "GET /metrics HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Pad: " + std::string(1000, 'a');
            for (size_t sent = 0; !stop_ && sent < request.size(); ++sent) {
                for (auto& client : clients_) {
                    client->Send(request.substr(sent, 1));
                }
                std::this_thread::sleep_for(200ms);
            }
        });
    }
    ~TricklingClients() {
        stop_ = true;
        thread_.join();
    }

    bool AllConnected() const {
        return std::all_of(clients_.begin(), clients_.end(),
                           [](const auto& client) { return client->Connected(); });
    }
    // How long the trickle would take to send whole requests.
    static constexpr auto kWholeTrickle = 200ms * 1040;

  private:
    std::vector<std::unique_ptr<Client>> clients_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

TEST_F(MetricsServerTest, ScrapesAreAnsweredWhileOthersTrickleOrIdle) {
    TricklingClients trickling(server_.Port(), 32);
    ASSERT_TRUE(trickling.AllConnected());
    std::vector<std::unique_ptr<Client>> idle;
    for (int i = 0; i < 60; ++i) {
        idle.push_back(std::make_unique<Client>(server_.Port()));
    }
    std::this_thread::sleep_for(500ms);  // every trickle under way
    // Each scrape must be answered at all, within the 5 s the client waits
    // (a pool held by the trickle answers none, or after its time-outs).
    int answered = 0;
    for (int i = 0; i < 10; ++i) {
        const Response scrape = Exchange(server_.Port(), "GET", "/metrics");
        answered += scrape.status == 200 && scrape.body == page_ ? 1 : 0;
    }
    EXPECT_EQ(answered, 10);
}

TEST_F(MetricsServerTest, StopEndsTricklingConnectionsAtOnce) {
    TricklingClients trickling(server_.Port(), 32);
    ASSERT_TRUE(trickling.AllConnected());
    std::this_thread::sleep_for(500ms);
    const auto start = Clock::now();
    server_.Stop();
    // Far sooner than the trickle would end; a server waiting for its
    // connections would take minutes.
    EXPECT_LT(Clock::now() - start, 10s);
}

TEST_F(MetricsServerTest, AFloodBeyondTheConnectionLimitWaitsItsTurn) {
    // More scrapes at once than the server takes connections: the rest wait
    // in the listen queue and are answered in turn, none refused.
    constexpr int kScrapes = static_cast<int>(MetricsServer::kConnectionLimit) + 144;
    std::vector<std::unique_ptr<Client>> clients;
    for (int i = 0; i < kScrapes; ++i) {
        clients.push_back(std::make_unique<Client>(server_.Port()));
        ASSERT_TRUE(clients.back()->Connected()) << i;
        clients.back()->Send(
            "GET /metrics HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    }
    int answered = 0;
    for (auto& client : clients) {
        answered += Parse(client->ReadAll()).status == 200 ? 1 : 0;
    }
    EXPECT_EQ(answered, kScrapes);
}

TEST(MetricsServer, SaysWhyAnAddressCannotBeUsed) {
    MetricsServer first([] { return std::string(); }, kContentType);
    std::string error;
    ASSERT_TRUE(first.Start("127.0.0.1", 0, error)) << error;
    MetricsServer second([] { return std::string(); }, kContentType);
    EXPECT_FALSE(second.Start("127.0.0.1", first.Port(), error));
    EXPECT_NE(error.find("in use"), std::string::npos) << error;
    // An address no interface of this machine has (TEST-NET-1, never sent to).
    EXPECT_FALSE(second.Start("192.0.2.1", 0, error));
    EXPECT_NE(error.find("address"), std::string::npos) << error;
}

}  // namespace
}  // namespace quillark
