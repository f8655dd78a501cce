/*
 * Tests HttpRequest, which wraps an HTTP component and adds URL defaults, host extraction and four
 * cookie modes. HostFromUrl and Open are first checked without any server. A fixture then starts a
 * loopback server whose routes echo the method, the body or the received Cookie header and set
 * cookies, so each test sees exactly what the request sent. The modes send and store no cookies,
 * use the object's own jar, use the jar of the SharedCookies given at construction, or use that
 * object's platform store, which honours Path and Max-Age. The last tests read Set-Cookie headers
 * of a fixed raw response and check empty results and LastError after failures.
 */
#include "http/http_request.h"

#include <gtest/gtest.h>

#include <thread>

#include "support/loopback_http_server.h"

namespace quillark {
namespace {

using testing::LoopbackHttpServer;
using testing::RawHttpResponder;

TEST(HttpRequestHost, CutsTheHostOutOfUrls) {
    struct Case {
        std::string url, host;
    } cases[] = {
        {"example.com/x", "example.com"},
        {"HTTP://Example.com:8080/p?q=1", "Example.com"},
        {"https://h.cn", "h.cn"},
        {"h:99/a", "h"},
        {"http://127.0.0.1:8000", "127.0.0.1"},
        {"/a/b", "a"},                // the host starts at the first byte it can
        {"http:///x", "http"},        // a scheme with no host after it is no scheme
        {"://http://h/x", "h"},       // a scheme where the host starts is skipped
        {"hTTpS://H.cn:1/", "H.cn"},  // letter case aside
        {"", ""},
        {"/:/", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HttpRequest::HostFromUrl(c.url), c.host) << c.url;
    }
}

TEST(HttpRequestOpen, AddsDefaultsAndWritesThemBack) {
    struct Case {
        std::string url, sent, host;
    } cases[] = {
        {"example.invalid/a", "http://example.invalid/a", "example.invalid"},
        {"HTTP://example.invalid:81/", "HTTP://example.invalid:81/", "example.invalid"},
        {"https://example.invalid/", "https://example.invalid/", "example.invalid"},
        {"ftp://example.invalid/", "http://ftp://example.invalid/", "ftp"},
    };
    for (const Case& c : cases) {
        HttpRequest request;
        std::string method;
        std::string url = c.url;
        request.Open(method, url);  // kept even where the component refuses the URL
        EXPECT_EQ(method, "GET");
        EXPECT_EQ(url, c.sent);
        EXPECT_EQ(request.Url(), c.sent);
        EXPECT_EQ(request.Host(), c.host);
    }
}

// Routes are registered before Start in the constructor, so each test gets its own running server.
// /set answers with two cookies and the Cookie header it received; /echo answers GET with the
// method and Cookie header and POST with the method and body.
class HttpRequestTest : public ::testing::Test {
  protected:
    HttpRequestTest() {
        httplib::Server& server = loopback_.server();
        server.Get("/set", [](const httplib::Request& request, httplib::Response& response) {
            response.set_header("Set-Cookie", "a=1; Path=/");
            response.set_header("set-cookie", "b=2;");
            response.set_content(request.get_header_value("Cookie"), "text/plain");
        });
        server.Get("/echo", [](const httplib::Request& request, httplib::Response& response) {
            response.set_content(request.method + "|" + request.get_header_value("Cookie"),
                                 "text/plain");
        });
        server.Post("/echo", [](const httplib::Request& request, httplib::Response& response) {
            response.set_content(request.method + "|" + request.body, "text/plain");
        });
        // The pattern matches /scoped/ followed by word characters, so /scoped/one and /scoped/two
        // reach the same handler. sid's Path covers both, far's Path covers neither, and Max-Age=0
        // makes gone expire at once.
        server.Get(R"(/scoped/(\w+))",
                   [](const httplib::Request& request, httplib::Response& response) {
                       response.set_header("Set-Cookie", "sid=abc; Path=/scoped");
                       response.set_header("Set-Cookie", "far=x; Path=/elsewhere");
                       response.set_header("Set-Cookie", "gone=1; Max-Age=0");
                       response.set_content(request.get_header_value("Cookie"), "text/plain");
                   });
        // Each thread asks with its own n, so each gets a cookie named after itself, such as t3=v3
        // for n=3.
        server.Get("/thread", [](const httplib::Request& request, httplib::Response& response) {
            const std::string n = request.get_param_value("n");
            response.set_header("Set-Cookie", "t" + n + "=v" + n + "; Path=/");
            response.set_content(request.get_header_value("Cookie"), "text/plain");
        });
        loopback_.Start();
    }

    LoopbackHttpServer loopback_;
};

TEST_F(HttpRequestTest, SendsWithAndWithoutBody) {
    HttpRequest request;
    ASSERT_TRUE(request.Open(loopback_.Url("/echo")));
    // Send with no body still performs the request; "GET|" shows that an empty Cookie header
    // reached the server.
    ASSERT_TRUE(request.Send());
    EXPECT_EQ(request.Status(), 200);
    EXPECT_EQ(request.ResponseText(), "GET|");

    ASSERT_TRUE(request.Open("POST", loopback_.Url("/echo")));
    ASSERT_TRUE(request.Send("x=1"));
    EXPECT_EQ(request.ResponseText(), "POST|x=1");

    ASSERT_TRUE(request.Open("POST", loopback_.Url("/echo")));
    // The two bytes include a NUL, so the body is passed with an explicit length; ResponseBody
    // returns all 7 bytes of the reply.
    ASSERT_TRUE(request.SendBytes(std::string("\x00\xFF", 2)));
    EXPECT_EQ(request.ResponseBody(), std::string("POST|\x00\xFF", 7));
}

TEST_F(HttpRequestTest, ModeZeroNeitherSendsNorStoresCookies) {
    HttpRequest request;
    // The default mode neither sends nor keeps cookies: the jar's own cookie does not reach the
    // server, and the reply's a and b are not stored.
    request.Jar().SetCookie("127.0.0.1", "own", "1");
    ASSERT_TRUE(request.Open(loopback_.Url("/set")));
    ASSERT_TRUE(request.Send());
    EXPECT_EQ(request.ResponseText(), "");
    EXPECT_EQ(request.Jar().GetCookie("127.0.0.1", "a"), "");
}

TEST_F(HttpRequestTest, ModeOneUsesTheObjectsOwnJarByHost) {
    HttpRequest request;
    request.SetCookieMode(CookieMode::kOwnJar);
    ASSERT_TRUE(request.Open(loopback_.Url("/set")));
    ASSERT_TRUE(request.Send());
    // The jar is keyed by the host cut from the loopback URL, 127.0.0.1.
    EXPECT_EQ(request.Jar().GetCookie("127.0.0.1", "a"), "1");
    EXPECT_EQ(request.Jar().GetCookie("127.0.0.1", "b"), "2");

    ASSERT_TRUE(request.Open(loopback_.Url("/echo")));
    ASSERT_TRUE(request.Send());
    // The jar's "a=1; b=2; " reaches the server and is echoed without its trailing space.
    EXPECT_EQ(request.ResponseText(), "GET|a=1; b=2;");

    // A copy has its own jar and shares the component.
    HttpRequest copy(request);
    // Equal automation objects show the copy shares the component, while clearing the copy's jar
    // leaves the original's cookies.
    EXPECT_EQ(copy.AutomationObject(), request.AutomationObject());
    copy.Jar().ClearAll();
    EXPECT_EQ(request.Jar().GetCookie("127.0.0.1", "a"), "1");
}

TEST_F(HttpRequestTest, ModeTwoUsesTheSharedJar) {
    SharedCookies shared;
    // HttpRequest keeps a pointer to shared; shared is declared first, so it is destroyed after
    // the requests that use it.
    HttpRequest first(&shared);
    first.SetCookieMode(CookieMode::kSharedJar);
    ASSERT_TRUE(first.Open(loopback_.Url("/set")));
    ASSERT_TRUE(first.Send());
    HttpRequest second(&shared);
    second.SetCookieMode(CookieMode::kSharedJar);
    ASSERT_TRUE(second.Open(loopback_.Url("/echo")));
    ASSERT_TRUE(second.Send());
    EXPECT_EQ(second.ResponseText(), "GET|a=1; b=2;");
    // In shared mode the cookies land in shared.jar and the object's own jar stays empty.
    EXPECT_EQ(first.Jar().GetCookie("127.0.0.1", "a"), "");
    EXPECT_EQ(shared.jar.GetCookie("127.0.0.1", "a"), "1");

    // Without shared cookies, mode 2 has no jar and sends nothing.
    HttpRequest late;
    late.SetCookieMode(CookieMode::kSharedJar);
    ASSERT_TRUE(late.Open(loopback_.Url("/echo")));
    ASSERT_TRUE(late.Send());
    EXPECT_EQ(late.ResponseText(), "GET|");
}

TEST_F(HttpRequestTest, ModeThreeUsesTheSharedStoreWithPathRules) {
    SharedCookies shared;
    HttpRequest request(&shared);
    request.SetCookieMode(CookieMode::kPlatformStore);
    ASSERT_TRUE(request.Open(loopback_.Url("/scoped/one")));
    ASSERT_TRUE(request.Send());
    // The first reply is empty because nothing was stored before it; the second sends only sid,
    // since far's Path and gone's Max-Age rule them out.
    EXPECT_EQ(request.ResponseText(), "");
    ASSERT_TRUE(request.Open(loopback_.Url("/scoped/two")));
    ASSERT_TRUE(request.Send());
    EXPECT_EQ(request.ResponseText(), "sid=abc");
    ASSERT_TRUE(request.Open(loopback_.Url("/echo")));
    // SendBytes with no argument sends no body and still goes through the cookie mode.
    ASSERT_TRUE(request.SendBytes());
    EXPECT_EQ(request.ResponseText(), "GET|");  // /echo is outside /scoped
    // The platform store is asked with a full URL and returns the header value with no trailing ";
    // ", unlike the jar.
    EXPECT_EQ(shared.platform_store.GetCookies(loopback_.Url("/scoped/x")), "sid=abc");

    // Without shared cookies, mode 3 neither sends nor keeps any.
    HttpRequest alone;
    alone.SetCookieMode(CookieMode::kPlatformStore);
    ASSERT_TRUE(alone.Open(loopback_.Url("/scoped/one")));
    ASSERT_TRUE(alone.Send());
    ASSERT_TRUE(alone.Open(loopback_.Url("/scoped/two")));
    ASSERT_TRUE(alone.Send());
    // Without SharedCookies there is no store, so even the second request sends no cookie.
    EXPECT_EQ(alone.ResponseText(), "");
}

TEST_F(HttpRequestTest, SharedJarServesEightThreadsAtOnce) {
    SharedCookies shared;
    constexpr int kThreads = 8;
    constexpr int kRounds = 5;
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < kThreads; ++t) {
        // Everything is captured by reference except t, which is copied because the loop variable
        // changes while the threads run.
        threads.emplace_back([&, t] {
            HttpRequest request(&shared);
            request.SetCookieMode(CookieMode::kSharedJar);
            for (int round = 0; round < kRounds; ++round) {
                if (!request.Open(loopback_.Url("/thread?n=" + std::to_string(t))) ||
                    !request.Send() || request.Status() != 200) {
                    // failures is atomic because all eight threads increment it.
                    ++failures;
                }
                // From the second round on, this thread's own cookie comes back.
                const std::string mine = "t" + std::to_string(t) + "=v" + std::to_string(t);
                if (round > 0 && request.ResponseText().find(mine) == std::string::npos) {
                    ++failures;
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(failures, 0);
    // Each thread sets the same name in every round, and a repeated set replaces in place, so
    // exactly one key per thread remains.
    EXPECT_EQ(shared.jar.store().KeyCount("127.0.0.1"), kThreads);
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(shared.jar.GetCookie("127.0.0.1", "t" + std::to_string(t)),
                  "v" + std::to_string(t));
    }
}

TEST(HttpRequestCookieHeaders, ReadsValuesAndLinesOfTheLastResponse) {
    // The responder answers with this fixed text, which includes a Set-Cookie header with no space
    // after the colon and one spelled in lower case.
    RawHttpResponder raw(
        "HTTP/1.1 200 OK\r\n"
        "Set-Cookie: a=1; Path=/\r\n"
        "Set-Cookie:b=2\r\n"
        "set-cookie: c=3;\r\n"
        "Content-Length: 0\r\n"
        "Connection: close\r\n\r\n");
    HttpRequest request;
    request.SetCookieMode(CookieMode::kOwnJar);
    ASSERT_TRUE(request.Open(raw.Url("/")));
    ASSERT_TRUE(request.Send()) << HttpRequest::LastError();
    // GetCookieValue and GetSetCookieLines read the last response's headers by the exact spelling
    // "Set-Cookie", so c is not found and only two lines come back, each ending in CR LF.
    EXPECT_EQ(request.GetCookieValue("a"), "1");
    EXPECT_EQ(request.GetCookieValue("b"), "2");
    EXPECT_EQ(request.GetCookieValue("c"), "");  // header name in other letter case
    EXPECT_EQ(request.GetCookieValue("missing"), "");
    EXPECT_EQ(request.GetSetCookieLines(), "Set-Cookie: a=1; Path=/\r\nSet-Cookie:b=2\r\n");
    // The jar's reading ignores letter case and the missing space.
    EXPECT_EQ(request.Jar().BuildCookieHeader("127.0.0.1"), "a=1; b=2; c=3; ");
}

TEST(HttpRequestFailures, EmptyResultsAndAReason) {
    HttpRequest request;
    // A new HttpRequest already has a component, but Send before any Open fails, sets the static
    // LastError and leaves the status at 0 and the cookie results empty.
    EXPECT_TRUE(request.IsCreated());
    EXPECT_FALSE(request.Send());
    EXPECT_FALSE(HttpRequest::LastError().empty());
    EXPECT_EQ(request.Status(), 0);
    EXPECT_EQ(request.GetSetCookieLines(), "");
    EXPECT_EQ(request.GetCookieValue("a"), "");

    // ClearObject drops the component: Open then fails and Option returns an empty variant, yet
    // the host is still stored.
    request.ClearObject();
    EXPECT_FALSE(request.IsCreated());
    EXPECT_FALSE(request.Open("http://127.0.0.1:1/"));
    EXPECT_EQ(request.Host(), "127.0.0.1");  // stored although opening failed
    EXPECT_EQ(request.ResponseText(), "");
    EXPECT_TRUE(std::holds_alternative<std::monostate>(request.Option(kHttpOptionUserAgent)));
    EXPECT_FALSE(HttpRequest::LastError().empty());

    HttpRequest options;
    // Given a value, Option sets it and returns the value now in force; with no value it only
    // reads, and redirects start enabled.
    EXPECT_EQ(std::get<std::string>(options.Option(kHttpOptionUserAgent, std::string("ua/2"))),
              "ua/2");
    EXPECT_EQ(std::get<bool>(options.Option(kHttpOptionEnableRedirects)), true);
}

}  // namespace
}  // namespace quillark
