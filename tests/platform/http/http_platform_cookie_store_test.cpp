/*
 * Drives PlatformCookieStore through SetCookie, which takes a URL, a name and a value followed by
 * Set-Cookie style attributes, and GetCookies, which gives a URL's matching cookies as one
 * "name=value; name=value" string, or an empty string when none match. Each test gets a fresh
 * store from the fixture, so no cookie carries over between tests. The cases cover host-only and
 * Domain matching, path matching and order, Secure, expiry and replacement, refused input, the
 * size limit and use from several threads.
 */
#include <gtest/gtest.h>

#include <thread>

#include "platform/http/platform_cookie_store.h"

namespace quillark {
namespace {

class PlatformCookieStoreTest : public ::testing::Test {
  protected:
    PlatformCookieStore store_;
};

TEST_F(PlatformCookieStoreTest, HostOnlyCookiesGoBackToTheirHostAlone) {
    // With no Domain attribute the cookie is host-only: the host matches without regard to case,
    // yet neither a subdomain nor the parent domain gets it.
    EXPECT_TRUE(store_.SetCookie("http://www.example.com/a/b", "sid", "1; HttpOnly"));
    EXPECT_EQ(store_.GetCookies("http://www.example.com/a/c"), "sid=1");
    EXPECT_EQ(store_.GetCookies("http://WWW.Example.com/a"), "sid=1");
    EXPECT_EQ(store_.GetCookies("http://www.example.com/"), "");  // default path is /a
    EXPECT_EQ(store_.GetCookies("http://sub.www.example.com/a/"), "");
    EXPECT_EQ(store_.GetCookies("http://example.com/a/"), "");
}

TEST_F(PlatformCookieStoreTest, DomainAndPathAttributes) {
    // A leading dot and upper case in Domain are accepted; the cookie then goes to every host
    // under example.com, as a.b.example.com shows.
    EXPECT_TRUE(store_.SetCookie("http://www.example.com/", "d", "1; Domain=.Example.com; Path=/"));
    EXPECT_TRUE(store_.SetCookie("http://www.example.com/", "p", "2; Path=/docs"));
    EXPECT_FALSE(store_.SetCookie("http://www.example.com/", "x", "3; Domain=other.org"));
    EXPECT_FALSE(store_.SetCookie("http://example.com/", "x", "3; Domain=www.example.com"));
    EXPECT_EQ(store_.GetCookies("http://a.b.example.com/"), "d=1");
    EXPECT_EQ(store_.GetCookies("http://www.example.com/docs/x"), "p=2; d=1");  // longer path first
    // /docsx is not under /docs, because a path matches only up to a '/' boundary.
    EXPECT_EQ(store_.GetCookies("http://www.example.com/docsx"), "d=1");
    // A host that ends in the same letters with no dot before them is not in the domain.
    EXPECT_EQ(store_.GetCookies("http://notexample.com/"), "");
}

TEST_F(PlatformCookieStoreTest, SecureExpiryAndReplacement) {
    EXPECT_TRUE(store_.SetCookie("https://h.example/", "s", "1; Secure; Path=/"));
    // A Secure cookie comes back over https only.
    EXPECT_EQ(store_.GetCookies("http://h.example/"), "");
    EXPECT_EQ(store_.GetCookies("https://h.example/"), "s=1");

    EXPECT_TRUE(store_.SetCookie("http://h.example/", "a", "1; Path=/"));
    EXPECT_TRUE(store_.SetCookie("http://h.example/", "b", "2; Path=/"));
    EXPECT_TRUE(store_.SetCookie("http://h.example/", "a", "3; Path=/"));  // keeps its place
    EXPECT_EQ(store_.GetCookies("http://h.example/"), "a=3; b=2");
    // Max-Age=0 and an Expires in the past both remove a stored cookie, while a future Expires
    // keeps one; the Secure s is also left out over http.
    EXPECT_TRUE(store_.SetCookie("http://h.example/", "a", "x; Path=/; Max-Age=0"));
    EXPECT_TRUE(store_.SetCookie("http://h.example/", "b",
                                 "x; Path=/; Expires=Thu, 01 Jan 1970 00:00:01 GMT"));
    EXPECT_TRUE(store_.SetCookie("http://h.example/", "c",
                                 "4; Path=/; Expires=Fri, 01 Jan 2100 00:00:00 GMT"));
    EXPECT_EQ(store_.GetCookies("http://h.example/"), "c=4");
}

TEST_F(PlatformCookieStoreTest, RefusesWhatCannotBeACookie) {
    // Each refusal leaves the store untouched, as the empty GetCookies shows: an unparsable URL, a
    // non-http scheme, a blank name, and CR LF inside the name or the value.
    EXPECT_FALSE(store_.SetCookie("not a url", "a", "1"));
    EXPECT_FALSE(store_.SetCookie("ftp://h.example/", "a", "1"));
    EXPECT_FALSE(store_.SetCookie("http://h.example/", " ", "1"));
    EXPECT_FALSE(store_.SetCookie("http://h.example/", "a\r\nX-Injected", "1"));
    EXPECT_FALSE(store_.SetCookie("http://h.example/", "a", "1\r\nX-Injected: 2"));
    EXPECT_EQ(store_.GetCookies("http://h.example/"), "");
    EXPECT_EQ(store_.GetCookies("garbage"), "");
}

TEST_F(PlatformCookieStoreTest, KeepsAtMostTheLimitDroppingTheOldest) {
    // The loop runs to kMaxCookies inclusive, so one cookie more than the limit is set, and the
    // first one, c0, must be the one dropped.
    for (size_t i = 0; i <= PlatformCookieStore::kMaxCookies; ++i) {
        store_.SetCookie("http://h.example/", "c" + std::to_string(i), "v; Path=/");
    }
    const std::string all = store_.GetCookies("http://h.example/");
    EXPECT_EQ(all.find("c0="), std::string::npos);
    EXPECT_NE(all.find("c1="), std::string::npos);
}

TEST_F(PlatformCookieStoreTest, ThreadsShareTheStore) {
    std::vector<std::thread> threads;
    // Eight threads each rewrite their own cookie fifty times while also reading; the last value
    // each writes is 49, so every tN=49 must survive.
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([this, t] {
            for (int i = 0; i < 50; ++i) {
                store_.SetCookie("http://h.example/", "t" + std::to_string(t),
                                 std::to_string(i) + "; Path=/");
                store_.GetCookies("http://h.example/");
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    const std::string all = store_.GetCookies("http://h.example/");
    for (int t = 0; t < 8; ++t) {
        EXPECT_NE(all.find("t" + std::to_string(t) + "=49"), std::string::npos) << all;
    }
}

}  // namespace
}  // namespace quillark
