/*
 * Tests RequestPool, which runs a given number of exchanges on at most a bound of worker threads
 * and hands each result to a callback on the calling thread. Run<T>(count, work, done) calls work
 * with an index and the thread's HttpRequest, then passes the index and the returned T to done.
 * Slow and holding test servers count requests, peak in-flight exchanges and connections, showing
 * the bound, connection reuse across exchanges and runs, and threads started once per pool. Other
 * tests pass a SharedCookies the requests use and a stop token that aborts exchanges under way and
 * skips the rest.
 */
#include "http/request_pool.h"

#include <gtest/gtest.h>

#include <map>
#include <thread>

#include "support/silent_listener.h"
#include "support/slow_http_server.h"

namespace quillark {
namespace {

using namespace std::chrono_literals;

// Copies out the parts of a reply the checks need, because the same request serves the thread's
// next exchange.
struct Answer {
    HttpFetchResult outcome;
    std::string content_type;
    std::string body;
};

// The results of Open and Send are ignored; a failure shows up in Outcome instead.
Answer Get(HttpRequest& request, const std::string& url) {
    request.Open("GET", url);
    request.Send();
    return {request.Outcome(), request.GetResponseHeader("Content-Type"), request.ResponseBody()};
}

TEST(RequestPool, RunsAtMostTheBoundAtOnceOverReusedConnections) {
    // Each reply is delayed by 30 ms so exchanges overlap: a peak of at least 2 shows they ran in
    // parallel, at most 8 that the bound held.
    testing::SlowHttpServer server(30ms);
    server.Get(R"(/item/(\d+))", [](const httplib::Request& request, httplib::Response& response) {
        response.set_content("body " + request.matches[1].str(), "text/plain");
    });
    server.Start();
    std::vector<std::string> urls;
    for (int i = 0; i < 50; ++i) {
        urls.push_back(server.Url("/item/" + std::to_string(i)));
    }

    const std::thread::id caller = std::this_thread::get_id();
    std::map<std::size_t, std::string> bodies;
    RequestPool(8).Run<Answer>(
        urls.size(), [&](std::size_t i, HttpRequest& request) { return Get(request, urls[i]); },
        [&](std::size_t index, Answer answer) {
            // done runs on the caller's thread, which is why bodies is filled without a lock.
            EXPECT_EQ(std::this_thread::get_id(), caller);
            EXPECT_TRUE(answer.outcome.Completed()) << answer.outcome.detail;
            EXPECT_EQ(answer.outcome.status, 200);
            EXPECT_EQ(answer.content_type, "text/plain");
            // emplace fails only for an index already present, which would mean a result was
            // reported twice.
            EXPECT_TRUE(bodies.emplace(index, answer.body).second) << "reported twice: " << index;
        });

    ASSERT_EQ(bodies.size(), urls.size());
    for (const auto& [index, body] : bodies) {
        EXPECT_EQ(body, "body " + std::to_string(index));
    }
    EXPECT_EQ(server.Requests(), 50);
    EXPECT_LE(server.PeakInFlight(), 8);
    EXPECT_GE(server.PeakInFlight(), 2);
    // No more connections than workers means each worker reused its own.
    EXPECT_LE(server.Connections(), 8);
}

TEST(RequestPool, FewerExchangesThanTheBoundAllRunAtOnce) {
    testing::SlowHttpServer server(0ms);
    // Replies are held until three requests are in flight, with a 10 s limit, so a peak of 3 shows
    // all three ran at once although the bound is 16.
    server.HoldUntilInFlight(3, 10s);
    server.Get("/x", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("x", "text/plain");
    });
    server.Start();
    int handed = 0;
    RequestPool(16).Run<Answer>(
        3, [&](std::size_t, HttpRequest& request) { return Get(request, server.Url("/x")); },
        [&](std::size_t, Answer answer) {
            EXPECT_EQ(answer.body, "x");
            ++handed;
        });
    EXPECT_EQ(handed, 3);
    EXPECT_EQ(server.PeakInFlight(), 3);

    // A count of zero calls neither callback, so handed stays at 3.
    RequestPool(4).Run<Answer>(
        0, [&](std::size_t, HttpRequest& request) { return Get(request, server.Url("/x")); },
        [&](std::size_t, Answer) { ++handed; });
    EXPECT_EQ(handed, 3);
}

TEST(RequestPool, RequestsShareTheCookiesTheyWereGiven) {
    testing::SlowHttpServer server(0ms);
    server.Get("/set", [](const httplib::Request&, httplib::Response& response) {
        response.set_header("Set-Cookie", "k=v");
        response.set_content("", "text/plain");
    });
    server.Start();
    SharedCookies shared;
    // The pool hands &shared to the requests it makes; work still sets the cookie mode itself,
    // since a new request starts with cookies off.
    RequestPool(2, &shared)
        .Run<Answer>(
            2,
            [&](std::size_t, HttpRequest& request) {
                request.SetCookieMode(CookieMode::kSharedJar);
                return Get(request, server.Url("/set"));
            },
            [](std::size_t, Answer) {});
    EXPECT_EQ(shared.jar.GetCookie("127.0.0.1", "k"), "v");
}

TEST(RequestPool, ItsThreadsServeEveryRunAndStartOnce) {
    testing::SlowHttpServer server(0ms);
    server.Get("/x", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("x", "text/plain");
    });
    server.Start();
    RequestPool pool(3);
    int handed = 0;
    for (int run = 0; run < 20; ++run) {
        pool.Run<Answer>(
            3, [&](std::size_t, HttpRequest& request) { return Get(request, server.Url("/x")); },
            [&](std::size_t, Answer answer) { handed += answer.outcome.Completed() ? 1 : 0; });
    }
    EXPECT_EQ(handed, 60);
    // Twenty runs of three exchanges started only three threads: the pool's threads serve every
    // run.
    EXPECT_EQ(pool.ThreadsStarted(), 3);
    EXPECT_LE(server.Connections(), 3);  // each thread kept its connection
}

TEST(RequestPool, AStopAbortsTheExchangesUnderWayAndSkipsTheRest) {
    // The listener never answers, so every exchange stays under way until it is aborted.
    testing::SilentListener silent;
    ASSERT_NE(silent.Port(), 0);
    std::stop_source stop;
    RequestPool pool(4, nullptr, stop.get_token());
    std::thread stopper([&] {
        // The stopper waits until a client is waiting on the listener, so the stop arrives while
        // exchanges are under way.
        silent.ClientWaiting(30000);
        stop.request_stop();
    });
    int handed = 0;
    int completed = 0;
    const auto started = std::chrono::steady_clock::now();
    pool.Run<Answer>(
        40, [&](std::size_t, HttpRequest& request) { return Get(request, silent.Url("/held")); },
        [&](std::size_t, Answer answer) {
            ++handed;
            completed += answer.outcome.Completed() ? 1 : 0;
        });
    const auto took = std::chrono::steady_clock::now() - started;
    stopper.join();

    // The four under way end aborted; the rest never begin.
    EXPECT_LE(handed, 4);
    EXPECT_EQ(completed, 0);
    // Far inside the time-outs the exchanges would otherwise wait for.
    EXPECT_LT(took, 5s);
}

}  // namespace
}  // namespace quillark
