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
#include <cerrno>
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
    // Connects from `source`, a loopback address (127.0.0.1 unless given).
    explicit Client(int port, const char* source = "127.0.0.1")
        : fd_(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in from{};
        from.sin_family = AF_INET;
        inet_pton(AF_INET, source, &from.sin_addr);
        bind(fd_, reinterpret_cast<sockaddr*>(&from), sizeof from);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const timeval limit{kReadTimeoutSeconds, 0};
        setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        // Bounds a connect to a full listen queue, and a send to a full buffer.
        const timeval send_limit{1, 0};
        setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &send_limit, sizeof send_limit);
        connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~Client() { close(fd_); }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    bool Connected() const { return connected_; }
    // Whether the server has closed (or reset) the connection, waiting up to
    // the read time-out for it to.
    bool ClosedByServer() {
        char byte = 0;
        const ssize_t n = recv(fd_, &byte, 1, 0);
        return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
    }
    // Whether the server has closed the connection already (no waiting).
    bool DroppedNow() {
        char byte = 0;
        const ssize_t n = recv(fd_, &byte, 1, MSG_DONTWAIT);
        return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
    }
    bool Send(std::string_view text) {
        return send(fd_, text.data(), text.size(), MSG_NOSIGNAL) ==
               static_cast<ssize_t>(text.size());
    }
    static constexpr int kReadTimeoutSeconds = 10;

    // Everything until the server closes (or 10 s of silence).
    std::string ReadAll() {
        std::string text;
        std::vector<char> buffer(65536);
        for (ssize_t n; (n = recv(fd_, buffer.data(), buffer.size(), 0)) > 0;) {
            text.append(buffer.data(), static_cast<size_t>(n));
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
        server_.Publish(MetricsPage::Make(page_));
        const Result<void> started = server_.Start("127.0.0.1", 0);
        ASSERT_TRUE(started.Ok()) << started.Reason();
        ASSERT_GT(server_.Port(), 0);
    }

    const std::string page_ = SamplePage();
    MetricsServer server_{kContentType};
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

// Clients from one address that attack the server while the object lives:
// each trickles a request one byte every 200 ms that never ends, or sits
// idle; either connects again as soon as the server drops it.
class Attackers {
  public:
    enum class Kind { kTrickle, kIdle };

    Attackers(int port, const char* source, Kind kind, int count)
        : port_(port), source_(source), kind_(kind) {
        for (int i = 0; i < count; ++i) {
            clients_.push_back(std::make_unique<Client>(port_, source_));
        }
        thread_ = std::thread([this] { Attack(); });
    }
    ~Attackers() {
        stop_ = true;
        thread_.join();
    }
    Attackers(const Attackers&) = delete;
    Attackers& operator=(const Attackers&) = delete;

  private:
    void Attack() {
        const std::string request =
            "GET /metrics HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Pad: " + std::string(100000, 'a');
        for (size_t sent = 0; !stop_ && sent < request.size(); ++sent) {
            for (auto& client : clients_) {
                if (client->DroppedNow()) {
                    client = std::make_unique<Client>(port_, source_);
                }
                if (kind_ == Kind::kTrickle) {
                    client->Send(request.substr(sent, 1));
                }
            }
            std::this_thread::sleep_for(200ms);
        }
    }

    const int port_;
    const char* source_;
    const Kind kind_;
    std::vector<std::unique_ptr<Client>> clients_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// A page of `megabytes` MiB, as many regions make.
std::string LargePage(int megabytes) {
    std::string page;
    while (page.size() < static_cast<size_t>(megabytes) << 20) {
        page += "quillark_probe_sent_total{server=\"region " + std::to_string(page.size()) +
                "\",region=\"r\",host=\"h\",probe=\"icmp\"} 1\n";
    }
    return page;
}

// Clients from one address that scrape back to back, asking for gzip, while
// the object lives.
class Flood {
  public:
    Flood(int port, const char* source, int count) {
        for (int i = 0; i < count; ++i) {
            threads_.emplace_back([this, port, source] {
                while (!stop_) {
                    Client client(port, source);
                    client.Send(
                        "GET /metrics HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept-Encoding: "
                        "gzip\r\nConnection: close\r\n\r\n");
                    client.ReadAll();
                }
            });
        }
    }
    ~Flood() {
        stop_ = true;
        for (auto& thread : threads_) {
            thread.join();
        }
    }
    Flood(const Flood&) = delete;
    Flood& operator=(const Flood&) = delete;

  private:
    std::atomic<bool> stop_{false};
    std::vector<std::thread> threads_;
};

struct AttackCase {
    const char* name;
    Attackers::Kind kind;
    int clients;
};

class MetricsServerUnderAttack : public MetricsServerTest,
                                 public ::testing::WithParamInterface<AttackCase> {};

TEST_P(MetricsServerUnderAttack, ScrapesFromAnotherAddressAreAllAnswered) {
    // Far more than the server takes from one address, or at all: a server
    // whose slots they held would answer none of the scrapes.
    Attackers attackers(server_.Port(), "127.0.0.2", GetParam().kind, GetParam().clients);
    std::this_thread::sleep_for(500ms);  // every attacker under way
    int answered = 0;
    for (int i = 0; i < 10; ++i) {
        const Response scrape = Exchange(server_.Port(), "GET", "/metrics");
        answered += scrape.status == 200 && scrape.body == page_ ? 1 : 0;
    }
    EXPECT_EQ(answered, 10);
}

INSTANTIATE_TEST_SUITE_P(Attacks, MetricsServerUnderAttack,
                         ::testing::Values(AttackCase{"Trickle", Attackers::Kind::kTrickle, 300},
                                           AttackCase{"ReconnectingIdle", Attackers::Kind::kIdle,
                                                      300}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(MetricsServerTest, ScrapesAreAnsweredWhileOthersFloodALargePage) {
    const std::string large = LargePage(2);
    server_.Publish(MetricsPage::Make(large));
    Flood flood(server_.Port(), "127.0.0.2", 8);
    int answered = 0;
    for (int i = 0; i < 10; ++i) {
        const Response scrape = Exchange(server_.Port(), "GET", "/metrics");
        answered += scrape.status == 200 && scrape.body == large ? 1 : 0;
    }
    EXPECT_EQ(answered, 10);
}

TEST_F(MetricsServerTest, ARequestNotInByItsDeadlineIsClosedHoweverItTrickles) {
    // One byte every 200 ms would keep an idle time-out from ever ending it;
    // the whole trickle would take minutes.
    Client slow(server_.Port(), "127.0.0.2");
    std::atomic<bool> closed{false};
    std::thread trickle([&] {
        const std::string request = "GET /metrics HTTP/1.1\r\nX-Pad: " + std::string(1000, 'a');
        for (size_t sent = 0; !closed && sent < request.size(); ++sent) {
            slow.Send(request.substr(sent, 1));
            std::this_thread::sleep_for(200ms);
        }
    });
    closed = slow.ClosedByServer();
    trickle.join();
    EXPECT_TRUE(closed);
}

TEST_F(MetricsServerTest, OneAddressHoldsAtMostItsShareOfConnections) {
    constexpr int kExtra = 4;
    std::vector<std::unique_ptr<Client>> clients;
    for (unsigned i = 0; i < MetricsServer::kPerAddressLimit + kExtra; ++i) {
        clients.push_back(std::make_unique<Client>(server_.Port(), "127.0.0.2"));
        ASSERT_TRUE(clients.back()->Connected()) << i;
    }
    std::this_thread::sleep_for(200ms);  // every connection accepted or refused
    int answered = 0;
    for (auto& client : clients) {
        client->Send("GET /metrics HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    }
    for (auto& client : clients) {
        answered += Parse(client->ReadAll()).status == 200 ? 1 : 0;
    }
    EXPECT_EQ(answered, static_cast<int>(MetricsServer::kPerAddressLimit));
    // Another address is served meanwhile.
    EXPECT_EQ(Exchange(server_.Port(), "GET", "/metrics").status, 200);
}

TEST_F(MetricsServerTest, ServesThePagePublishedLast) {
    server_.Publish(MetricsPage::Make("quillark_passes_total 2\n"));
    EXPECT_EQ(Exchange(server_.Port(), "GET", "/metrics").body, "quillark_passes_total 2\n");
    const Response packed =
        Exchange(server_.Port(), "GET", "/metrics", "Accept-Encoding: gzip\r\n");
    EXPECT_EQ(Gunzip(packed.body), "quillark_passes_total 2\n");

    MetricsServer unpublished(kContentType);
    const Result<void> started = unpublished.Start("127.0.0.1", 0);
    ASSERT_TRUE(started.Ok()) << started.Reason();
    const Response empty = Exchange(unpublished.Port(), "GET", "/metrics");
    EXPECT_EQ(empty.status, 200);
    EXPECT_EQ(empty.body, "");
}

TEST_F(MetricsServerTest, StopEndsTricklingConnectionsAtOnce) {
    Attackers trickling(server_.Port(), "127.0.0.2", Attackers::Kind::kTrickle, 32);
    std::this_thread::sleep_for(500ms);
    const auto start = Clock::now();
    server_.Stop();
    // Far sooner than the trickle would end; a server waiting for its
    // connections would take minutes.
    EXPECT_LT(Clock::now() - start, 10s);
}

TEST_F(MetricsServerTest, AFloodBeyondTheConnectionLimitWaitsItsTurn) {
    // More scrapes at once than the server takes connections, from many
    // addresses each within its share: the rest wait in the listen queue and
    // are answered in turn, none refused.
    const int scrapes = static_cast<int>(server_.ConnectionLimit()) + 144;
    std::vector<std::unique_ptr<Client>> clients;
    for (int i = 0; i < scrapes; ++i) {
        const int per_address = static_cast<int>(MetricsServer::kPerAddressLimit);
        const std::string source = "127.0.1." + std::to_string(1 + i / per_address);
        clients.push_back(std::make_unique<Client>(server_.Port(), source.c_str()));
        ASSERT_TRUE(clients.back()->Connected()) << i;
        clients.back()->Send(
            "GET /metrics HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    }
    int answered = 0;
    for (auto& client : clients) {
        answered += Parse(client->ReadAll()).status == 200 ? 1 : 0;
    }
    EXPECT_EQ(answered, scrapes);
}

TEST(MetricsServer, SaysWhyAnAddressCannotBeUsed) {
    MetricsServer first(kContentType);
    const Result<void> started = first.Start("127.0.0.1", 0);
    ASSERT_TRUE(started.Ok()) << started.Reason();
    MetricsServer second(kContentType);
    const Result<void> taken = second.Start("127.0.0.1", first.Port());
    ASSERT_FALSE(taken.Ok());
    EXPECT_NE(taken.Reason().find("in use"), std::string::npos) << taken.Reason();
    // An address no interface of this machine has (TEST-NET-1, never sent to).
    const Result<void> foreign = second.Start("192.0.2.1", 0);
    ASSERT_FALSE(foreign.Ok());
    EXPECT_NE(foreign.Reason().find("address"), std::string::npos) << foreign.Reason();
}

}  // namespace
}  // namespace quillark
