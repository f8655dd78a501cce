/*
 * Checks HttpBatch against a local SlowHttpServer that delays each reply. GetAll calls its handler
 * once per URL, with the URL's index and an HttpFetchResult, and the tests check the in-flight
 * bound, connection reuse and how each kind of failure is classed. UrlReader::Fetch is checked for
 * its different handling of an error status. The last test runs its check in a death-test child
 * that enters an isolated network whose name server never answers, and it passes only when the
 * child exits with kChildOk.
 */
#include "platform/http_batch.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <cstdio>
#include <map>

#include "platform/isolated_network.h"
#include "platform/url_reader.h"
#include "support/slow_http_server.h"

namespace quillark {
namespace {

using namespace std::chrono_literals;

// Each of the fifty requests is delayed 30 ms. A peak of at least 2 shows the requests overlap, a
// peak of at most 8 shows the bound holds, and at most 8 connections shows connections are reused
// rather than opened per URL.
TEST(HttpBatch, RunsAtMostTheBoundAtOnceOverReusedConnections) {
    testing::SlowHttpServer server(30ms);
    // The captured number is echoed in the body, so each body can be checked against its index.
    server.Get(R"(/item/(\d+))", [](const httplib::Request& request, httplib::Response& response) {
        response.set_content("body " + request.matches[1].str(), "text/plain");
    });
    server.Start();
    std::vector<std::string> urls;
    for (int i = 0; i < 50; ++i) {
        urls.push_back(server.Url("/item/" + std::to_string(i)));
    }
    HttpLimits limits;
    limits.max_in_flight = 8;

    std::map<std::size_t, std::string> bodies;
    HttpBatch::GetAll(urls, limits, [&](std::size_t index, HttpFetchResult result) {
        EXPECT_TRUE(result.Completed()) << result.detail;
        EXPECT_EQ(result.status, 200);
        EXPECT_EQ(result.content_type, "text/plain");
        // emplace fails when the index is already present, which catches a second report for one
        // URL.
        EXPECT_TRUE(bodies.emplace(index, result.body).second) << "reported twice: " << index;
    });

    ASSERT_EQ(bodies.size(), urls.size());
    for (const auto& [index, body] : bodies) {
        EXPECT_EQ(body, "body " + std::to_string(index));
    }
    // Exactly 50 requests reached the server: none retried and none skipped.
    EXPECT_EQ(server.Requests(), 50);
    EXPECT_LE(server.PeakInFlight(), 8);
    EXPECT_GE(server.PeakInFlight(), 2);
    EXPECT_LE(server.Connections(), 8);
}

TEST(HttpBatch, EachFailureIsReportedByItsCause) {
    testing::SlowHttpServer server(0ms);
    server.Get("/ok", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("fine", "text/plain");
    });
    server.Get("/missing", [](const httplib::Request&, httplib::Response& response) {
        response.status = 404;
        response.set_content("no such thing", "text/plain");
    });
    server.Get("/silent", [](const httplib::Request&, httplib::Response& response) {
        std::this_thread::sleep_for(1500ms);
        response.set_content("too late", "text/plain");
    });
    server.Start();
    struct Case {
        std::string url;
        HttpFailure failure;
        long status;
    } cases[] = {
        {server.Url("/ok"), HttpFailure::kNone, 200},
        {server.Url("/missing"), HttpFailure::kNone, 404},  // a status is the caller's matter
        {server.Url("/silent"), HttpFailure::kNoReply, 0},
        {"http://127.0.0.1:1/", HttpFailure::kRefused, 0},
        {"ftp://127.0.0.1/x", HttpFailure::kInvalidUrl, 0},
        {"not a url", HttpFailure::kInvalidUrl, 0},
    };
    std::vector<std::string> urls;
    for (const Case& c : cases) {
        urls.push_back(c.url);
    }
    HttpLimits limits;
    // 400 ms overall ends /silent, which sleeps 1500 ms, as kNoReply. Port 1 is expected to have
    // no listener, and the ftp and unparsable URLs fail before any request is made, all with
    // status 0.
    limits.total_ms = 400;
    std::map<std::size_t, HttpFetchResult> results;
    HttpBatch::GetAll(urls, limits, [&](std::size_t index, HttpFetchResult result) {
        results[index] = std::move(result);
    });

    ASSERT_EQ(results.size(), std::size(cases));
    // The handler's index is the URL's position, so results[i] pairs with cases[i].
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(results[i].failure, cases[i].failure)
            << cases[i].url << ": " << results[i].detail;
        EXPECT_EQ(results[i].status, cases[i].status) << cases[i].url;
    }
}

TEST(UrlReader, ReportsANon2xxStatusAsAFailureKeepingTheStatus) {
    testing::SlowHttpServer server(0ms);
    server.Get("/gone", [](const httplib::Request&, httplib::Response& response) {
        response.status = 503;
        response.set_content("busy", "text/plain");
    });
    server.Start();
    // HttpBatch leaves a 404 as kNone, but UrlReader turns a 503 into kHttpStatus, keeps the
    // status and returns no body.
    const HttpFetchResult result = UrlReader::Fetch(server.Url("/gone"));
    EXPECT_EQ(result.failure, HttpFailure::kHttpStatus);
    EXPECT_EQ(result.status, 503);
    EXPECT_TRUE(result.body.empty());
}

// Child exit codes of the silent name server check.
constexpr int kChildOk = 0;
// Each check has its own code, so a failing child's exit code tells the parent which check failed.
constexpr int kChildSetupFailed = 10;
constexpr int kChildWrongFailure = 11;
constexpr int kChildTooSlow = 12;

int SilentNameServerGivesUpWithinTheConnectLimit() {
    if (testing::IsolatedNetwork::UseSilentNameServer() < 0) {
        return kChildSetupFailed;
    }
    HttpLimits limits;
    // The 1 s connect limit, not the 20 s total, must end the lookup; the 3 s bound leaves 2 s of
    // slack.
    limits.connect_ms = 1000;
    limits.total_ms = 20000;
    const auto started = std::chrono::steady_clock::now();
    const HttpFetchResult result = HttpBatch::Get("http://catalogue.test/list.json", limits);
    const auto took = std::chrono::steady_clock::now() - started;
    if (result.failure != HttpFailure::kNameServerSilent) {
        // The failure and its detail go to stderr, where the death-test output shows them.
        std::fprintf(stderr, "failure %d: %s\n", static_cast<int>(result.failure),
                     result.detail.c_str());
        return kChildWrongFailure;
    }
    return took < 3s ? kChildOk : kChildTooSlow;
}

TEST(HttpBatch, ANameServerThatNeverAnswersEndsWithinTheConnectLimit) {
    std::string reason;
    if (!testing::IsolatedNetwork::IsAvailable(reason)) {
        GTEST_SKIP() << "no isolated network: " << reason;
    }
    // With this style the test binary is run afresh for the child, so the namespace the child
    // enters never touches this process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // std::_Exit ends the child with the function's code and runs no destructors or atexit
    // handlers.
    EXPECT_EXIT(std::_Exit(SilentNameServerGivesUpWithinTheConnectLimit()),
                ::testing::ExitedWithCode(kChildOk), "");
}

}  // namespace
}  // namespace quillark
