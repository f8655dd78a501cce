/*
 * Exercises CookieJar, which keeps cookies per host in the SectionStore reached through store(),
 * with the host as the section and each cookie name as a key. Cookies come in as raw header text
 * through CaptureSetCookies, as single pairs through SetCookie and as "a=1; b=2" text through
 * ImportPairs. They are read back with GetCookie, the store's key listing and BuildCookieHeader.
 * Later tests round-trip the jar through a file and through text, and the last one captures from a
 * real response and applies the jar to the next request over an HttpComponent.
 */
#include "http/cookie_jar.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/http/http_component.h"
#include "support/loopback_http_server.h"

namespace quillark {
namespace {

// Returns the host's cookie names in the store's listing order; the tests compare whole vectors,
// so that order is part of what they check.
std::vector<std::string> Keys(const CookieJar& jar, std::string_view host) {
    std::vector<std::string> keys;
    jar.store().GetKeys(host, keys);
    return keys;
}

TEST(CookieJar, CapturesEverySpellingOfSetCookie) {
    CookieJar jar;
    // Header names match in any letter case, with or without a space after the colon. Only
    // Set-Cookie lines are read, so X-Other's d=4 is never stored, and attributes after ";" such
    // as Path are not taken as cookies.
    EXPECT_TRUE(jar.CaptureSetCookies("h",
                                      "Set-Cookie: a=1; Path=/\r\n"
                                      "set-cookie: b=2;\r\n"
                                      "SET-COOKIE:c=3\r\n"
                                      "X-Other: d=4\r\n"));
    EXPECT_EQ(Keys(jar, "h"), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(jar.GetCookie("h", "a"), "1");
    EXPECT_EQ(jar.GetCookie("h", "b"), "2");
    EXPECT_EQ(jar.GetCookie("h", "c"), "3");
    // False means no Set-Cookie line was found, for empty text and for text holding only other
    // headers alike.
    EXPECT_FALSE(jar.CaptureSetCookies("h", ""));
    EXPECT_FALSE(jar.CaptureSetCookies("h", "Content-Type: text/plain\r\n"));
}

TEST(CookieJar, NameAndValueStopAtTheEndOfTheirLine) {
    CookieJar jar;
    // The value "abc" ends at its CR LF, so charset=utf-8 on the next line is not taken.
    // "Set-Cookie: flag" has no "=" and stores nothing, and k=v under X-Next is not read, yet the
    // call is true because sid matched.
    EXPECT_TRUE(jar.CaptureSetCookies("h",
                                      "Set-Cookie: sid=abc\r\n"
                                      "Content-Type: text/html; charset=utf-8\r\n"
                                      "Set-Cookie: flag\r\n"
                                      "X-Next: k=v\r\n"));
    EXPECT_EQ(jar.GetCookie("h", "sid"), "abc");
    EXPECT_EQ(Keys(jar, "h"), (std::vector<std::string>{"sid"}));
    // Each pair is written as "name=value; ", so a "; " follows even the last one.
    EXPECT_EQ(jar.BuildCookieHeader("h"), "sid=abc; ");
}

TEST(CookieJar, SetCookieGoesThroughTheSameReading) {
    struct Case {
        std::string name, value;
        bool result;
        std::string stored_name, stored_value;
    } cases[] = {
        {"x", "y=z", true, "x", "y"},    // value cut at "="
        {"n=v", "w", true, "n", "v"},    // name split at "="
        {"a;b", "1", false, "", ""},     // ";" in the name: no match
        {"", "1", true, "", ""},         // empty name: a match that stores nothing
        {"ok", "1;2", true, "ok", "1"},  // value cut at ";"
    };
    for (const Case& c : cases) {
        CookieJar jar;
        EXPECT_EQ(jar.SetCookie("h", c.name, c.value), c.result) << c.name;
        // An empty stored_name means the store must hold no key at all, which covers both the
        // refused ";" name and the empty name that matches yet stores nothing.
        if (c.stored_name.empty()) {
            EXPECT_EQ(jar.store().KeyCount(), 0) << c.name;
        } else {
            EXPECT_EQ(jar.GetCookie("h", c.stored_name), c.stored_value) << c.name;
        }
    }
}

TEST(CookieJar, BuildsHeaderPerHostInStorageOrderSkippingBlankValues) {
    CookieJar jar;
    jar.SetCookie("h", "a", "1");
    // A value of one space is stored, but BuildCookieHeader leaves it out; re-setting a later
    // keeps the first position, so a comes before b.
    jar.SetCookie("h", "blank", " ");
    jar.SetCookie("h", "b", "2");
    jar.SetCookie("h", "a", "3");  // keeps its place
    EXPECT_EQ(jar.BuildCookieHeader("h"), "a=3; b=2; ");
    EXPECT_EQ(jar.BuildCookieHeader("H"), "");  // other letter case, other host
    EXPECT_EQ(jar.BuildCookieHeader("other"), "");

    CookieJar blanks;
    blanks.SetCookie("h", "only", " ");
    // With only blank values the header is the empty string, not a lone "; ".
    EXPECT_EQ(blanks.BuildCookieHeader("h"), "");
}

TEST(CookieJar, ImportPairsKeepsTheSpaceAfterSemicolons) {
    CookieJar jar;
    // Pairs are split at ";" without trimming, so the second key keeps its leading space as " b";
    // the return value is the number of pairs stored, 0 for text with no "=".
    EXPECT_EQ(jar.ImportPairs("h", "a=1; b=2"), 2);
    EXPECT_EQ(Keys(jar, "h"), (std::vector<std::string>{"a", " b"}));
    EXPECT_EQ(jar.GetCookie("h", " b"), "2");
    EXPECT_EQ(jar.ImportPairs("h", "no pairs"), 0);
}

TEST(CookieJar, ClearHostAndClearAll) {
    CookieJar jar;
    jar.SetCookie("h", "a", "1");
    jar.SetCookie("g", "a", "1");
    // A host of spaces only is refused with false; clearing h leaves g's cookie in place.
    EXPECT_FALSE(jar.ClearHost("  "));
    EXPECT_TRUE(jar.ClearHost("h"));
    EXPECT_EQ(jar.GetCookie("h", "a"), "");
    EXPECT_EQ(jar.GetCookie("g", "a"), "1");
    // ClearHost removed h's listing as well, so after ClearAll only g's name is still listed,
    // giving the section count of 1.
    jar.ClearAll();
    EXPECT_EQ(jar.BuildCookieHeader("g"), "");
    EXPECT_EQ(jar.store().SectionCount(), 1);  // the host name stays listed
}

TEST(CookieJar, SavesAndLoadsItsCookies) {
    const std::string path =
        (std::filesystem::temp_directory_path() / "quillark_cookie_jar_test.ini").string();
    CookieJar jar;
    jar.SetCookie("a.example", "sid", "1");
    jar.SetCookie("b.example", "k", "v");
    ASSERT_TRUE(jar.SaveToFile(path));
    // The second jar starts empty, so both hosts it answers for come only from the file.
    CookieJar loaded;
    ASSERT_TRUE(loaded.LoadFromFile(path));
    EXPECT_EQ(loaded.BuildCookieHeader("a.example"), "sid=1; ");
    EXPECT_EQ(loaded.GetCookie("b.example", "k"), "v");
    std::filesystem::remove(path);

    std::string text = "[h]\r\nx=1\r\n";
    // LoadFromText consumes its argument, leaving the string empty after a load; "[h]" on a CR LF
    // line names the host.
    EXPECT_TRUE(loaded.LoadFromText(text));
    EXPECT_TRUE(text.empty());
    EXPECT_EQ(loaded.GetCookie("h", "x"), "1");
}

TEST(CookieJar, WorksThroughARealResponse) {
    testing::LoopbackHttpServer loopback;
    loopback.server().Get("/", [](const httplib::Request& request, httplib::Response& response) {
        response.set_header("Set-Cookie", "sid=42; Path=/; HttpOnly");
        response.set_content(request.get_header_value("Cookie"), "text/plain");
    });
    loopback.Start();

    CookieJar jar;
    // With no component both calls return false and nothing is read or sent.
    EXPECT_FALSE(jar.CaptureFromResponse(nullptr, "h"));
    EXPECT_FALSE(jar.ApplyToRequest(nullptr, "h"));

    auto http = HttpComponent::Create();
    ASSERT_TRUE(http->Open("GET", loopback.Url("/"), false));
    // The jar key "h" is not the server's address; whatever is stored under h is what goes to the
    // loopback server.
    EXPECT_FALSE(jar.ApplyToRequest(http.get(), "h"));  // nothing to send yet
    ASSERT_TRUE(http->Send());
    // Only sid=42 is kept from the response; Path and HttpOnly are dropped.
    EXPECT_TRUE(jar.CaptureFromResponse(http.get(), "h"));
    EXPECT_EQ(jar.GetCookie("h", "sid"), "42");

    ASSERT_TRUE(http->Open("GET", loopback.Url("/"), false));
    EXPECT_TRUE(jar.ApplyToRequest(http.get(), "h"));
    ASSERT_TRUE(http->Send());
    EXPECT_EQ(http->ResponseText(), "sid=42;");  // the server trims the trailing space
}

}  // namespace
}  // namespace quillark
