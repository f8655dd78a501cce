/*
 * Drives HttpComponent against local misbehaving servers and checks that each failed GET is
 * classified by its cause through Failure, with Status and FailureDetail alongside. The Get helper
 * creates a component, applies a connect limit and a whole-exchange limit, opens and sends
 * synchronously, then copies the three results into an Exchange. Cases cover success, an error
 * status, a silent server, an oversized body, a refused port, invalid URLs, a trickling server and
 * an unsent request. One more case covers a name server that never answers, run in a child process
 * with an isolated network.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <cstdio>

#include "platform/http/http_component.h"
#include "platform/net/isolated_network.h"
#include "support/slow_http_server.h"

namespace quillark {
namespace {

using namespace std::chrono_literals;

// One GET bounded as the program's readers bound theirs: `connect_ms` for
// name resolution and connection set-up, `total_ms` for the whole exchange.
struct Exchange {
    // This starts as kOther, which Get leaves in place when no component can be created.
    HttpFailure failure = HttpFailure::kOther;
    long status = 0;
    std::string detail;
};

// SetTimeouts gets 0 first and connect_ms second. total_ms fills its last two slots and also the
// separate exchange limit. Send runs only when Open succeeds, so an invalid URL reaches the result
// reads with nothing sent.
Exchange Get(const std::string& url, long connect_ms, long total_ms) {
    Exchange exchange;
    std::shared_ptr<HttpComponent> http = HttpComponent::Create();
    if (!http) {
        exchange.detail = "no component";
        return exchange;
    }
    http->SetTimeouts(0, connect_ms, total_ms, total_ms);
    http->SetExchangeTimeout(total_ms);
    if (http->Open("GET", url, false)) {
        http->Send();
    }
    exchange.failure = http->Failure();
    exchange.status = http->Status();
    exchange.detail = http->FailureDetail();
    return exchange;
}

TEST(HttpComponentFailure, EachFailureIsReportedByItsCause) {
    testing::SlowHttpServer server(0ms);
    server.Get("/ok", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("fine", "text/plain");
    });
    server.Get("/missing", [](const httplib::Request&, httplib::Response& response) {
        response.status = 404;
        response.set_content("no such thing", "text/plain");
    });
    server.Get("/silent", [](const httplib::Request&, httplib::Response& response) {
        // The handler sleeps 1500 ms, well past the 400 ms limit its case uses.
        std::this_thread::sleep_for(1500ms);
        response.set_content("too late", "text/plain");
    });
    // Announced as one byte over the limit, made only as far as it is read.
    server.Get("/huge", [](const httplib::Request&, httplib::Response& response) {
        response.set_content_provider(HttpComponent::kMaxBodyBytes + 1, "text/plain",
                                      [](size_t, size_t length, httplib::DataSink& sink) {
                                          // Each call writes at most 65536 bytes, never more than
                                          // the length the server asks for.
                                          const std::string chunk(std::min<size_t>(length, 65536),
                                                                  'x');
                                          return sink.write(chunk.data(), chunk.size());
                                      });
    });
    server.Start();
    // Only the silent server's exchange is bounded tightly: a slow machine
    // never turns the others into time-outs.
    constexpr long kTight = 400;
    constexpr long kLoose = 20000;
    struct Case {
        std::string url;
        long total_ms;
        HttpFailure failure;
        long status;
    } cases[] = {
        {server.Url("/ok"), kLoose, HttpFailure::kNone, 200},
        // a status is the caller's matter
        {server.Url("/missing"), kLoose, HttpFailure::kNone, 404},
        {server.Url("/silent"), kTight, HttpFailure::kNoReply, 0},
        {server.Url("/huge"), kLoose, HttpFailure::kTooLarge, 0},
        {"http://127.0.0.1:1/", kLoose, HttpFailure::kRefused, 0},
        {"ftp://127.0.0.1/x", kLoose, HttpFailure::kInvalidUrl, 0},
        {"not a url", kLoose, HttpFailure::kInvalidUrl, 0},
    };
    for (const Case& c : cases) {
        // The connect limit is 10000 ms throughout, and only total_ms varies by case.
        const Exchange exchange = Get(c.url, 10000, c.total_ms);
        EXPECT_EQ(exchange.failure, c.failure) << c.url << ": " << exchange.detail;
        EXPECT_EQ(exchange.status, c.status) << c.url;
        // FailureDetail is empty exactly when Failure is kNone, and that includes the 404 case.
        EXPECT_EQ(exchange.detail.empty(), c.failure == HttpFailure::kNone) << c.url;
    }
}

TEST(HttpComponentFailure, AServerThatKeepsTricklingIsCutOffByTheWholeExchangeLimit) {
    testing::SlowHttpServer server(0ms);
    // A byte every 100 ms for 3 s: never silent long enough for the idle limits.
    server.Get("/trickle", [](const httplib::Request&, httplib::Response& response) {
        response.set_chunked_content_provider("text/plain",
                                              [sent = 0](size_t, httplib::DataSink& sink) mutable {
                                                  std::this_thread::sleep_for(100ms);
                                                  // sent counts provider calls. The 31st call ends the
                                                  // stream, so about 30 bytes arrive over roughly 3 s.
                                                  if (++sent > 30) {
                                                      sink.done();
                                                      return true;
                                                  }
                                                  return sink.write("x", 1);
                                              });
    });
    server.Start();
    const auto started = std::chrono::steady_clock::now();
    // A 500 ms whole-exchange limit runs against a 3 s trickle. Finishing under 2500 ms shows that
    // the cut came from that limit and not from the stream ending.
    const Exchange exchange = Get(server.Url("/trickle"), 10000, 500);
    EXPECT_EQ(exchange.failure, HttpFailure::kNoReply) << exchange.detail;
    EXPECT_LT(std::chrono::steady_clock::now() - started, 2500ms);
}

TEST(HttpComponentFailure, NothingSentYetIsNoCompletedExchange) {
    std::shared_ptr<HttpComponent> http = HttpComponent::Create();
    ASSERT_TRUE(http);
    // With no Send, before or after Open, Failure stays at kOther rather than kNone.
    EXPECT_EQ(http->Failure(), HttpFailure::kOther);
    ASSERT_TRUE(http->Open("GET", "http://127.0.0.1:1/", false));
    EXPECT_EQ(http->Failure(), HttpFailure::kOther);
}

// Child exit codes of the silent name server check.
constexpr int kChildOk = 0;
// Distinct nonzero codes make a failing exit code name the step that went wrong.
constexpr int kChildSetupFailed = 10;
constexpr int kChildWrongFailure = 11;
constexpr int kChildTooSlow = 12;

int SilentNameServerGivesUpWithinTheConnectLimit() {
    // A negative return means the silent name server could not be set up.
    if (testing::IsolatedNetwork::UseSilentNameServer() < 0) {
        return kChildSetupFailed;
    }
    const auto started = std::chrono::steady_clock::now();
    // The connect limit is 1000 ms while the whole exchange gets 20000 ms. Ending under 3 s
    // therefore shows that name resolution was bounded by the connect limit.
    const Exchange exchange = Get("http://catalogue.test/list.json", 1000, 20000);
    const auto took = std::chrono::steady_clock::now() - started;
    if (exchange.failure != HttpFailure::kNameServerSilent) {
        std::fprintf(stderr, "failure %d: %s\n", static_cast<int>(exchange.failure),
                     exchange.detail.c_str());
        return kChildWrongFailure;
    }
    return took < 3s ? kChildOk : kChildTooSlow;
}

TEST(HttpComponentFailure, ANameServerThatNeverAnswersEndsWithinTheConnectLimit) {
    SKIP_WITHOUT_ISOLATED_NETWORK();
    // EXPECT_EXIT runs this in a child process, so the isolated network set-up happens only there.
    // std::_Exit hands back the child's code without running exit handlers.
    EXPECT_EXIT(std::_Exit(SilentNameServerGivesUpWithinTheConnectLimit()),
                ::testing::ExitedWithCode(kChildOk), "");
}

}  // namespace
}  // namespace quillark
