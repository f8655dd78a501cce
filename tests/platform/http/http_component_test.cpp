/*
 * Exercises HttpComponent's public calls against a loopback httplib server whose routes the
 * fixture registers before starting it. Each test creates a component, calls Open, any setters,
 * then Send, and reads status, headers, body and decoded text; the Get helper wraps the plain
 * synchronous case. Routes cover echoed headers, posted bodies, errors, redirects, chunked and
 * oversized bodies, mid-body resets, charsets, basic authentication and proxy-style request lines.
 * The /silent route blocks on a Gate until a test or the fixture's destructor opens it, so
 * timeouts, asynchronous sends and aborts can be checked without real delays.
 */
#include "platform/http/http_component.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <set>

#include "platform/text/gbk_literal.h"
#include "support/loopback_http_server.h"

namespace quillark {
namespace {

using namespace literals;
using testing::LoopbackHttpServer;

// Holds handlers of a "never answers" route until the test lets them go.
class Gate {
  public:
    // This blocks until Open has been called. The predicate guards against spurious wake-ups and
    // returns at once if the gate is already open.
    void Wait() {
        std::unique_lock lock(mutex_);
        opened_.wait(lock, [this] { return open_; });
    }
    // The flag is set under the lock before notifying, so a waiter cannot check the flag and then
    // miss the wake-up. Once open, the gate stays open.
    void Open() {
        {
            std::lock_guard lock(mutex_);
            open_ = true;
        }
        opened_.notify_all();
    }

  private:
    std::mutex mutex_;
    std::condition_variable opened_;
    bool open_ = false;
};

class HttpComponentTest : public ::testing::Test {
  protected:
    // Every route is registered before Start is called at the end.
    HttpComponentTest() {
        httplib::Server& server = loopback_.server();
        server.Get("/echo", [](const httplib::Request& request, httplib::Response& response) {
            response.set_header("X-Reply", "yes");
            // The request's X-Test and User-Agent values come back as reply headers, so tests can
            // see what the component actually sent.
            response.set_header("X-Seen-Test", request.get_header_value("X-Test"));
            response.set_header("X-Seen-Agent", request.get_header_value("User-Agent"));
            response.set_content("hello", "text/plain");
        });
        server.Post("/body", [](const httplib::Request& request, httplib::Response& response) {
            // Method, body and Content-Length are joined by colons, so an empty body still shows
            // whether a zero length was sent.
            response.set_content(request.method + ":" + request.body + ":" +
                                     request.get_header_value("Content-Length"),
                                 "text/plain");
        });
        server.Get("/missing", [](const httplib::Request&, httplib::Response& response) {
            response.status = 404;
            response.set_content("missing", "text/plain");
        });
        server.Get("/old", [](const httplib::Request&, httplib::Response& response) {
            // httplib's set_redirect answers 302 by default, with a Location of /echo.
            response.set_redirect("/echo");
        });
        server.Get("/chunked", [](const httplib::Request&, httplib::Response& response) {
            response.set_chunked_content_provider(
                "text/plain", [](size_t offset, httplib::DataSink& sink) {
                    // offset counts bytes already sent. Pieces of 1000 'a', 'b' and 'c' are
                    // written at offsets 0, 1000 and 2000, and the stream ends at 3000.
                    if (offset >= 3000) {
                        sink.done();
                        return true;
                    }
                    const std::string piece(1000, static_cast<char>('a' + offset / 1000));
                    sink.write(piece.data(), piece.size());
                    return true;
                });
        });
        server.Get("/port", [](const httplib::Request& request, httplib::Response& response) {
            // The reply is the client's source port, which stays the same across requests only if
            // one connection is reused.
            response.set_content(std::to_string(request.remote_port), "text/plain");
        });
        server.Get("/reset", [](const httplib::Request&, httplib::Response& response) {
            response.set_content_provider(
                100000, "text/plain", [](size_t offset, size_t, httplib::DataSink& sink) {
                    // Only the first 1000 of the announced 100000 bytes are sent.
                    if (offset > 0) {
                        return false;  // the connection closes in the middle of the body
                    }
                    const std::string piece(1000, 'x');
                    sink.write(piece.data(), piece.size());
                    return true;
                });
        });
        // The handler captures this so that it waits on the fixture's gate.
        server.Get("/silent", [this](const httplib::Request&, httplib::Response& response) {
            gate_.Wait();
            response.set_content("late", "text/plain");
        });
        server.Get("/huge", [](const httplib::Request& request, httplib::Response& response) {
            // The body is one byte over the component's limit.
            constexpr size_t total = HttpComponent::kMaxBodyBytes + 1;
            auto provide = [](size_t offset, httplib::DataSink& sink) {
                // One 64 KiB block is shared across calls. The last write is trimmed to total -
                // offset, so exactly total bytes are produced.
                static const std::string block(1 << 16, 'z');
                if (offset >= total) {
                    sink.done();
                    return true;
                }
                sink.write(block.data(), std::min(block.size(), total - offset));
                return true;
            };
            // With ?chunked, the same bytes go out with no Content-Length, so the size shows only
            // while reading. Without it, the length is announced in advance.
            if (request.has_param("chunked")) {
                response.set_chunked_content_provider("text/plain", provide);
            } else {
                response.set_content_provider(
                    total, "text/plain", [provide](size_t offset, size_t, httplib::DataSink& sink) {
                        return provide(offset, sink);
                    });
            }
        });
        server.Get("/charset", [](const httplib::Request& request, httplib::Response& response) {
            // Body and Content-Type are taken from the query, so each charset case controls both.
            response.set_content(request.get_param_value("body"),
                                 request.get_param_value("type").c_str());
        });
        server.Get("/auth", [](const httplib::Request& request, httplib::Response& response) {
            // Any Authorization other than the one expected Basic value gets a 401 with a Basic
            // challenge.
            if (request.get_header_value("Authorization") != "Basic dXNlcjpwYXNz") {
                response.status = 401;
                response.set_header("WWW-Authenticate", "Basic realm=\"q\"");
                return;
            }
            response.set_content("welcome", "text/plain");
        });
        // Reached as a proxy: the request line holds the whole URL.
        server.Get(
            R"(http://.*)", [](const httplib::Request& request, httplib::Response& response) {
                // The Host header is echoed so the proxy test can confirm that the original host
                // was forwarded.
                response.set_content("proxied " + request.get_header_value("Host"), "text/plain");
            });
        loopback_.Start();
    }
    // Opening the gate lets any /silent handler still waiting return, so no handler thread is left
    // blocked during teardown.
    ~HttpComponentTest() override { gate_.Open(); }

    // Failures are reported with EXPECT rather than ASSERT, so the caller still gets the component
    // back to inspect.
    std::shared_ptr<HttpComponent> Get(std::string_view path) {
        auto http = HttpComponent::Create();
        EXPECT_TRUE(http->Open("GET", loopback_.Url(path), false));
        EXPECT_TRUE(http->Send()) << HttpComponent::LastError();
        return http;
    }

    Gate gate_;  // outlives the server, whose handler threads wait on it
    LoopbackHttpServer loopback_;
};

TEST_F(HttpComponentTest, ReadsStatusHeadersAndBody) {
    auto http = HttpComponent::Create();
    ASSERT_TRUE(http->Open("GET", loopback_.Url("/echo"), false));
    ASSERT_TRUE(http->SetRequestHeader("X-Test", "first"));
    ASSERT_TRUE(http->SetRequestHeader("x-test", "second"));  // replaces, case aside
    ASSERT_TRUE(http->SetOption(kHttpOptionUserAgent, std::string("probe/1")));
    ASSERT_TRUE(http->Send()) << HttpComponent::LastError();
    EXPECT_EQ(http->Status(), 200);
    EXPECT_EQ(http->StatusText(), "OK");
    EXPECT_EQ(http->ResponseBody(), "hello");
    EXPECT_EQ(http->ResponseText(), "hello");
    EXPECT_EQ(http->GetResponseHeader("x-reply"), "yes");
    EXPECT_EQ(http->GetResponseHeader("X-Seen-Test"), "second");
    EXPECT_EQ(http->GetResponseHeader("X-Seen-Agent"), "probe/1");
    EXPECT_EQ(http->GetResponseHeader("X-Absent"), "");
    EXPECT_FALSE(HttpComponent::LastError().empty());

    // The header block leaves out the status line and ends in a single CRLF, not the blank line
    // that closes headers on the wire.
    const std::string headers = http->GetAllResponseHeaders();
    EXPECT_EQ(headers.find("HTTP/"), std::string::npos);
    EXPECT_NE(headers.find("X-Reply: yes\r\n"), std::string::npos);
    EXPECT_TRUE(headers.ends_with("\r\n"));
    EXPECT_FALSE(headers.ends_with("\r\n\r\n"));
    std::string streamed;
    *http->ResponseStream() >> streamed;
    EXPECT_EQ(streamed, "hello");
}

TEST_F(HttpComponentTest, ErrorStatusStillGivesTheBody) {
    auto http = Get("/missing");
    EXPECT_EQ(http->Status(), 404);
    EXPECT_EQ(http->StatusText(), "Not Found");
    EXPECT_EQ(http->ResponseText(), "missing");
}

TEST_F(HttpComponentTest, FollowsRedirectsUnlessTurnedOff) {
    auto http = Get("/old");
    EXPECT_EQ(http->Status(), 200);
    EXPECT_EQ(http->ResponseText(), "hello");
    // After the redirect is followed, the URL option reports the final /echo address. The 302's
    // Location header is not among the final response's headers.
    EXPECT_EQ(std::get<std::string>(http->Option(kHttpOptionUrl)), loopback_.Url("/echo"));
    EXPECT_EQ(http->GetAllResponseHeaders().find("Location"), std::string::npos);

    // The option set here still applies after the next Open on the same object, which now stops at
    // the 302.
    ASSERT_TRUE(http->SetOption(kHttpOptionEnableRedirects, false));
    ASSERT_TRUE(http->Open("GET", loopback_.Url("/old"), false));
    ASSERT_TRUE(http->Send());
    EXPECT_EQ(http->Status(), 302);
    EXPECT_EQ(http->GetResponseHeader("Location"), "/echo");
}

TEST_F(HttpComponentTest, ReadsChunkedBodies) {
    auto http = Get("/chunked");
    EXPECT_EQ(http->ResponseBody(),
              std::string(1000, 'a') + std::string(1000, 'b') + std::string(1000, 'c'));
}

TEST_F(HttpComponentTest, KeepsItsConnectionBetweenRequests) {
    auto http = HttpComponent::Create();
    std::set<std::string> ports;
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(http->Open("GET", loopback_.Url("/port"), false));
        ASSERT_TRUE(http->Send());
        ports.insert(http->ResponseText());
    }
    // All three requests came from one source port, so a single connection served them.
    EXPECT_EQ(ports.size(), 1u);
}

TEST_F(HttpComponentTest, SendsTextBodiesEvenWhenEmpty) {
    auto http = HttpComponent::Create();
    ASSERT_TRUE(http->Open("POST", loopback_.Url("/body"), false));
    // The echoed length is the raw byte count of the body, 8 here: six ASCII bytes plus two
    // escaped ones.
    ASSERT_TRUE(http->Send("a=1&b=\xC4\xE3"));
    EXPECT_EQ(http->ResponseBody(), "POST:a=1&b=\xC4\xE3:8");
    ASSERT_TRUE(http->Open("POST", loopback_.Url("/body"), false));
    // An empty string still sends a POST, with Content-Length 0.
    ASSERT_TRUE(http->Send(""));
    EXPECT_EQ(http->ResponseBody(), "POST::0");
}

TEST_F(HttpComponentTest, DecodesResponseTextByCharset) {
    struct Case {
        std::string body, type, expected;
    } cases[] = {
        {"\xE6\xAD\xA3\xE5\xB8\xB8", "text/plain", "正常"_gbk},  // UTF-8 by default
        {"\xE6\xAD\xA3\xE5\xB8\xB8", "text/plain; charset=UTF-8", "正常"_gbk},
        {"\xD5\xFD\xB3\xA3", "text/html; charset=gb2312", "正常"_gbk},
        {"\xD5\xFD\xB3\xA3", "text/html; charset=\"GBK\"", "正常"_gbk},
        {"\xE9", "text/plain; charset=iso-8859-1", "\xA8\xA6"},  // é
        {"\xEF\xBB\xBF"
         "ok",
         "text/plain; charset=utf-8", "ok"},  // BOM dropped
        {"plain", "text/plain; charset=no-such-charset", "plain"},
        // ASCII bytes that are not ASCII text in their charset
        {std::string("o\0k\0", 4), "text/plain; charset=utf-16le", "ok"},
    };
    auto http = HttpComponent::Create();
    // One component serves every case, each through a new Open.
    for (const Case& c : cases) {
        // Body and type travel as query parameters, encoded by httplib's own helper.
        httplib::Params params{{"body", c.body}, {"type", c.type}};
        ASSERT_TRUE(http->Open(
            "GET", loopback_.Url("/charset?" + httplib::detail::params_to_query_str(params)),
            false));
        ASSERT_TRUE(http->Send());
        EXPECT_EQ(http->ResponseText(), c.expected) << c.type;
        EXPECT_EQ(http->ResponseBody(), c.body) << c.type;
    }
}

TEST_F(HttpComponentTest, ResetInTheMiddleOfTheBodyFailsTheRequest) {
    auto http = HttpComponent::Create();
    ASSERT_TRUE(http->Open("GET", loopback_.Url("/reset"), false));
    // Send fails after only part of the announced body arrived. Status then reads 0 and the
    // partial body is not kept.
    EXPECT_FALSE(http->Send());
    EXPECT_FALSE(HttpComponent::LastError().empty());
    EXPECT_EQ(http->Status(), 0);
    EXPECT_EQ(http->ResponseBody(), "");
    EXPECT_FALSE(HttpComponent::LastError().empty());
    // The object goes on working.
    ASSERT_TRUE(http->Open("GET", loopback_.Url("/echo"), false));
    ASSERT_TRUE(http->Send());
    EXPECT_EQ(http->ResponseText(), "hello");
}

TEST_F(HttpComponentTest, SilentServerTimesOut) {
    auto http = HttpComponent::Create();
    // The last two slots carry 500 ms limits, which end the wait on the gated route, and LastError
    // names a time-out.
    ASSERT_TRUE(http->SetTimeouts(0, 2000, 500, 500));
    ASSERT_TRUE(http->Open("GET", loopback_.Url("/silent"), false));
    EXPECT_FALSE(http->Send());
    EXPECT_NE(HttpComponent::LastError().find("timed out"), std::string::npos)
        << HttpComponent::LastError();
    EXPECT_EQ(http->ResponseText(), "");
}

TEST_F(HttpComponentTest, AsynchronousSendWaitsAndAborts) {
    auto http = HttpComponent::Create();
    // Passing true as Open's third argument asks for an asynchronous exchange.
    ASSERT_TRUE(http->Open("GET", loopback_.Url("/silent"), true));
    ASSERT_TRUE(http->Send());  // returns while the server still holds the answer
    EXPECT_EQ(http->Status(), 0);
    // WaitForResponse(1) gives up while the gate is still shut. After the gate opens,
    // WaitForResponse(0) is expected to report the finished 200 reply.
    EXPECT_FALSE(http->WaitForResponse(1));
    gate_.Open();
    EXPECT_TRUE(http->WaitForResponse(0));
    EXPECT_EQ(http->Status(), 200);
    EXPECT_EQ(http->ResponseText(), "late");

    auto waiting = HttpComponent::Create();
    ASSERT_TRUE(waiting->Open("GET", loopback_.Url("/echo"), true));
    ASSERT_TRUE(waiting->Send());
    waiting->Abort();  // may land before or after the answer; either way nothing hangs
    // A fresh Open on the aborted object must work normally.
    ASSERT_TRUE(waiting->Open("GET", loopback_.Url("/echo"), false));
    ASSERT_TRUE(waiting->Send());
    EXPECT_EQ(waiting->ResponseText(), "hello");
}

TEST_F(HttpComponentTest, AbortEndsAnExchangeThatIsStillWaiting) {
    auto http = HttpComponent::Create();
    ASSERT_TRUE(http->Open("GET", loopback_.Url("/silent"), true));
    ASSERT_TRUE(http->Send());
    // The abort comes before any reply. The wait then reports false, Status stays 0 and LastError
    // mentions the abort.
    http->Abort();
    EXPECT_FALSE(http->WaitForResponse(0));
    EXPECT_EQ(http->Status(), 0);
    EXPECT_NE(HttpComponent::LastError().find("aborted"), std::string::npos);
}

TEST_F(HttpComponentTest, BodiesOverTheLimitFail) {
    // The oversized body must fail both with an announced length and in chunked form, and leave no
    // body behind.
    for (const char* path : {"/huge", "/huge?chunked=1"}) {
        auto http = HttpComponent::Create();
        ASSERT_TRUE(http->Open("GET", loopback_.Url(path), false));
        EXPECT_FALSE(http->Send()) << path;
        EXPECT_FALSE(HttpComponent::LastError().empty());
        EXPECT_EQ(http->ResponseBody(), "");
    }
}

TEST_F(HttpComponentTest, SendsCredentialsWhenAsked) {
    auto http = HttpComponent::Create();
    ASSERT_TRUE(http->Open("GET", loopback_.Url("/auth"), false));
    // Without credentials, the 401 comes back as an ordinary response and Send itself succeeds.
    ASSERT_TRUE(http->Send());
    EXPECT_EQ(http->Status(), 401);
    ASSERT_TRUE(http->Open("GET", loopback_.Url("/auth"), false));
    // Credentials are set after Open, with 0 as the third argument.
    ASSERT_TRUE(http->SetCredentials("user", "pass", 0));
    ASSERT_TRUE(http->Send());
    EXPECT_EQ(http->Status(), 200);
    EXPECT_EQ(http->ResponseText(), "welcome");
}

TEST_F(HttpComponentTest, GoesThroughANamedProxy) {
    auto http = HttpComponent::Create();
    // The loopback server's host and port become the named proxy. The request for the unresolvable
    // host then goes to it and reaches the full-URL route.
    ASSERT_TRUE(http->SetProxy(kHttpProxyNamed, loopback_.HostPort(), ""));
    ASSERT_TRUE(http->Open("GET", "http://status.example.invalid/x", false));
    ASSERT_TRUE(http->Send()) << HttpComponent::LastError();
    EXPECT_EQ(http->ResponseText(), "proxied status.example.invalid");
}

TEST_F(HttpComponentTest, CallsOutOfOrderOrWithBadInputFail) {
    auto http = HttpComponent::Create();
    // Before any Open, Send fails, status and headers read empty, waiting fails and request
    // headers are refused.
    EXPECT_FALSE(http->Send());
    EXPECT_FALSE(HttpComponent::LastError().empty());
    EXPECT_EQ(http->Status(), 0);
    EXPECT_EQ(http->GetAllResponseHeaders(), "");
    EXPECT_FALSE(http->WaitForResponse(1));
    EXPECT_FALSE(http->SetRequestHeader("X", "y"));
    // Open rejects a non-http scheme and a method containing a space. A good Open afterwards
    // leaves LastError empty.
    EXPECT_FALSE(http->Open("GET", "ftp://127.0.0.1/", false));
    EXPECT_FALSE(http->Open("GE T", loopback_.Url("/echo"), false));
    ASSERT_TRUE(http->Open("GET", loopback_.Url("/echo"), false));
    EXPECT_TRUE(HttpComponent::LastError().empty());
    // A header value holding CR/LF and a name containing a space are refused, so a value cannot
    // add a line of its own to the request.
    EXPECT_FALSE(http->SetRequestHeader("X-Bad", "a\r\nInjected: yes"));
    EXPECT_FALSE(http->SetRequestHeader("Bad Name", "a"));
    EXPECT_EQ(http->Status(), 0);  // not sent yet
    // A negative timeout, proxy kind 7 and logon policy 3 are out of range, while policy 2 is
    // accepted. An unknown option id reads back as monostate.
    EXPECT_FALSE(http->SetTimeouts(-5, 0, 0, 0));
    EXPECT_FALSE(http->SetExchangeTimeout(-1));
    EXPECT_FALSE(http->SetProxy(7, "", ""));
    EXPECT_FALSE(http->SetAutoLogonPolicy(3));
    EXPECT_TRUE(http->SetAutoLogonPolicy(2));
    EXPECT_TRUE(std::holds_alternative<std::monostate>(http->Option(99)));
    EXPECT_FALSE(HttpComponent::LastError().empty());

    auto refused = HttpComponent::Create();
    LoopbackHttpServer closed;  // bound but never started: connect succeeds, nobody answers
    // Limits of 300 ms make the unanswered connection fail quickly.
    ASSERT_TRUE(refused->SetTimeouts(0, 1000, 300, 300));
    ASSERT_TRUE(refused->Open("GET", closed.Url("/"), false));
    EXPECT_FALSE(refused->Send());
}

}  // namespace
}  // namespace quillark
