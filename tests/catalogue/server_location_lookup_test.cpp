#include "catalogue/server_location_lookup.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <thread>

#include "platform/text/text_codec.h"
#include "support/loopback_http_server.h"
#include "support/region_service.h"

namespace quillark {
namespace {

// Turns a UTF-8 literal into the GBK bytes the lookup returns, so that expected values can be
// written as readable text.
std::string Gbk(const char* utf8) {
    return TextCodec::Utf8ToGbk(utf8);
}

TEST(UnescapeUnicode, DecodesEscapesOfGbkCharacters) {
    struct Case {
        std::string text, expected;
    } cases[] = {
        {"\\u4e2d\\u56fd", Gbk("中国")},
        {"\\u4E2D", Gbk("中")},
        {"a\\u0041b", "a\\u0041b"},  // below 255: stays as written
        {"x\\ud83dy", "xy"},         // a lone surrogate disappears
        {"x\\u00ffy", "xy"},         // ÿ has no GBK form
        {"\\U4e2d", "\\U4e2d"},      // upper-case U is no escape
        {"http:\\/\\/a\\/b", "http://a/b"},
        {"\\n\\\"", "\\n\\\""},      // other escapes are left for the JSON reader
        {"end\\u101", Gbk("endā")},  // an incomplete escape decodes the digits it has
        {"\\u", "\\u"},
    };
    // Streaming the input with each failure names the case that went wrong.
    for (const Case& c : cases) {
        EXPECT_EQ(ServerLocationLookup::UnescapeUnicode(c.text), c.expected) << c.text;
    }
}

// Each text ends inside an escape or right after its start, so the decoder must stop at the end of
// its input; Utf16ToGbText is given a lone byte and must yield nothing.
TEST(UnescapeUnicode, NeverReadsPastTheText) {
    EXPECT_EQ(ServerLocationLookup::UnescapeUnicode("\\u4"), "\\u4");
    // Letters beyond F count on: zzzz is 0x25553, the code units U+5553 (啓) and U+0002.
    EXPECT_EQ(ServerLocationLookup::DecodeUnicodeEscape("\\uzzzz"), Gbk("啓") + "\x02");
    EXPECT_EQ(ServerLocationLookup::Utf16ToGbText("\x2D"), "");
}

using namespace std::chrono_literals;

TEST(ServerLocationLookup, AsksAboutManyAddressesABoundedNumberAtATime) {
    constexpr int kRegions = 30;
    const std::set<int> failing = {4};
    // Thirty regions, each answering after 40 ms, with region 4 answering with a failure code.
    testing::RegionService service(kRegions, 40ms, failing);
    HttpLimits limits;
    limits.max_in_flight = 4;
    // The address is appended to this prefix for each request, as the failure messages below show.
    const ServerLocationLookup lookup(service.MakeEndpoints().location_prefix, limits);
    std::vector<std::string> addresses;
    for (int n = 1; n <= kRegions; ++n) {
        addresses.push_back(testing::RegionHost(n));
    }

    // Every callback must run on the calling thread, so the id is recorded here and compared in
    // each call.
    const std::thread::id caller = std::this_thread::get_id();
    std::map<std::size_t, std::string> located;
    const std::string failure =
        lookup.LookupServerLocations(addresses, [&](std::size_t i, std::string location) {
            EXPECT_EQ(std::this_thread::get_id(), caller);
            // emplace returns false in second for an index already present, which would mean an
            // address was reported twice.
            EXPECT_TRUE(located.emplace(i, std::move(location)).second) << "twice: " << i;
        });

    // The service answered every request, the failing one with its own code.
    EXPECT_EQ(failure, "");
    ASSERT_EQ(located.size(), addresses.size());
    for (const auto& [i, location] : located) {
        // Indices start at 0 and RegionHost numbers at 1, so index 3 is region 4, the failing one.
        const int n = static_cast<int>(i) + 1;
        EXPECT_EQ(location, failing.contains(n) ? Gbk("获取地理位置失败!")
                                                : testing::RegionService::LocationLine(n));
    }
    // One request per address, no more and no fewer.
    EXPECT_EQ(service.server().Requests(), kRegions);
    EXPECT_LE(service.server().PeakInFlight(), 4);
    // A peak of at least 2 shows that requests really overlapped rather than running one after
    // another.
    EXPECT_GE(service.server().PeakInFlight(), 2);
    // Thirty requests over at most four connections means connections were used for more than one
    // request.
    EXPECT_LE(service.server().Connections(), 4);
}

// A service that answers 503 gives each address the failure text and gives one message with the
// status and the URL.
TEST(ServerLocationLookup, AServiceThatCannotBeAskedIsNamedOnceWithItsAddress) {
    testing::RegionService service(3, 0ms);
    service.SetLocationDown(true);
    const std::string prefix = service.MakeEndpoints().location_prefix;
    const ServerLocationLookup lookup(prefix);
    int answered = 0;
    const std::string failure = lookup.LookupServerLocations(
        {"127.0.1.1", "127.0.1.2"}, [&](std::size_t, const std::string& location) {
            EXPECT_EQ(location, Gbk("获取地理位置失败!"));
            ++answered;
        });
    EXPECT_EQ(answered, 2);
    EXPECT_TRUE(failure.starts_with("无法查询服务器位置: 服务器回应 HTTP 503 (" + prefix))
        << failure;

    // Nothing listens on port 1 here, so a single-address lookup that cannot connect still returns
    // the failure text instead of an error.
    const ServerLocationLookup nobody("http://127.0.0.1:1/ip?ip=");
    EXPECT_EQ(nobody.LookupServerLocation("127.0.1.1"), Gbk("获取地理位置失败!"));
    EXPECT_EQ(lookup.LookupServerLocation("127.0.1.1"), Gbk("获取地理位置失败!"));
}

TEST(ServerLocationLookup, AnAnswerLargerThanALocationIsRefusedWithItsReason) {
    // A hostile service answers every address with `size` bytes, streamed
    // as it would send them.
    struct SizeCase {
        std::size_t size;
        bool refused;
    };
    // Exactly kMaxAnswerBytes passes, one byte more is refused, and so is 256 MiB; the refusal
    // text gives the limit as 65536 bytes.
    for (const SizeCase c : {SizeCase{ServerLocationLookup::kMaxAnswerBytes, false},
                             SizeCase{ServerLocationLookup::kMaxAnswerBytes + 1, true},
                             SizeCase{std::size_t{256} << 20, true}}) {
        testing::LoopbackHttpServer service;
        service.server().Get("/ip", [&](const httplib::Request&, httplib::Response& response) {
            response.set_content_provider(
                c.size, "application/json",
                [](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                    // Chunks of at most 64 KiB of spaces; returning false once offset reaches 256
                    // MiB, or when a write fails, ends the stream.
                    const std::string chunk(std::min<std::size_t>(length, 65536), ' ');
                    return offset < std::size_t{256} << 20 &&
                           sink.write(chunk.data(), chunk.size());
                });
        });
        service.Start();
        const std::string prefix = service.Url("/ip?ip=");
        const ServerLocationLookup lookup(prefix);
        // Four lookups of one address; the expected message ends in the prefix with that address
        // appended.
        const std::string failure = lookup.LookupServerLocations(
            std::vector<std::string>(4, "127.0.1.1"), [](std::size_t, const std::string&) {});
        if (c.refused) {
            EXPECT_EQ(failure, "无法查询服务器位置: 回应过大, 超过 65536 字节的上限 (" + prefix +
                                   "127.0.1.1)")
                << c.size;
        } else {
            EXPECT_EQ(failure, "") << c.size;
        }
    }
}

}  // namespace
}  // namespace quillark
