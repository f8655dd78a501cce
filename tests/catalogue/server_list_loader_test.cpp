#include "catalogue/server_list_loader.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <set>

#include "platform/net/system_network_probe.h"
#include "platform/text/text_codec.h"
#include "support/loopback_http_server.h"
#include "support/region_service.h"

namespace quillark {
namespace {

using namespace std::chrono_literals;
using namespace server_list;

std::string Gbk(const std::string& utf8) {
    return TextCodec::Utf8ToGbk(utf8);
}

TEST(DisplayName, PrefixTwoDigitsAndTheRegionSuffix) {
    struct Case {
        const char* old_name;
        const char* expected;
    } cases[] = {
        {"甲乙一", "甲乙01区 "}, {"甲乙十一", "甲乙11区 "},
        {"甲乙", "甲乙00区 "},   {"甲乙一百零五", "甲乙05区 "},
        {"甲乙十", "甲乙10区 "}, {"甲乙十九", "甲乙19区 "},
        {"甲", "甲00区 "},       {"", "00区 "},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ServerListLoader::DisplayName(Gbk(c.old_name)), Gbk(c.expected)) << c.old_name;
    }
}

// What the loader reported, in order.
class RecordedProgress : public LoadProgress {
  public:
    void DownloadingCatalogue() override { Add("downloading"); }
    void CatalogueFailed(const std::string& reason) override {
        Add("failed");
        std::lock_guard lock(mutex_);
        failure_ = reason;
    }
    void LocatingHosts(int located, int total) override {
        std::lock_guard lock(mutex_);
        if (located < last_located_) {
            ++backwards_;
        }
        last_located_ = located;
        total_ = total;
    }

    std::vector<std::string> events() {
        std::lock_guard lock(mutex_);
        return events_;
    }
    std::string failure() {
        std::lock_guard lock(mutex_);
        return failure_;
    }
    int last_located() const { return last_located_; }
    int total() const { return total_; }
    int backwards() const { return backwards_; }

  private:
    void Add(std::string event) {
        std::lock_guard lock(mutex_);
        events_.push_back(std::move(event));
    }
    std::mutex mutex_;
    std::vector<std::string> events_;
    std::string failure_;
    int last_located_ = -1;
    int total_ = -1;
    int backwards_ = 0;
};

struct LoaderRun {
    RegionBoard board;
    SystemNetworkProbe probe;
    RecordedProgress progress;
    int passes_started = 0;

    bool Load(const Endpoints& endpoints) {
        ServerListLoader loader(
            board, endpoints, probe, [this](const auto&) { ++passes_started; }, &progress);
        return loader.LoadServerList();
    }
};

TEST(ServerListLoader, LooksUpLocationsAtOnceWithinTheBoundEachIntoItsOwnRow) {
    constexpr int kRegions = 40;
    const std::set<int> failing = {7, 23};
    testing::RegionService service(kRegions, 40ms, failing);
    LoaderRun run;

    ASSERT_TRUE(run.Load(service.MakeEndpoints()));

    // One catalogue request, then one location request per region, never more
    // than the bound at once yet more than one at a time.
    EXPECT_EQ(service.server().Requests(), 1 + kRegions);
    EXPECT_LE(service.server().PeakInFlight(), ServerListLoader::kMaxInFlight);
    EXPECT_GT(service.server().PeakInFlight(), 1);
    EXPECT_LE(service.server().Connections(), 1 + ServerListLoader::kMaxInFlight);

    // Every region as a one-at-a-time load leaves it, in UTF-8, sorted by
    // display name.
    const BoardSnapshot board = run.board.Snapshot();
    ASSERT_EQ(board.regions.size(), static_cast<size_t>(kRegions));
    std::vector<std::string> names;
    for (const auto& record : board.regions) {
        const std::string& region = record->region_name;
        ASSERT_TRUE(region.starts_with("大区")) << region;
        const int n = std::stoi(region.substr(std::string("大区").size()));
        char name[32];
        std::snprintf(name, sizeof name, "电信%02d区 ", n);
        EXPECT_EQ(record->display_name, name);
        EXPECT_EQ(record->host, testing::RegionHost(n));
        EXPECT_EQ(record->location,
                  failing.contains(n)
                      ? "获取地理位置失败!"
                      : TextCodec::GbkToUtf8(testing::RegionService::LocationLine(n)))
            << region;
        EXPECT_EQ(record->address, "");
        EXPECT_EQ(PictureOf(*record), StatePicture::kNotMeasured);
        names.push_back(record->display_name);
    }
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    EXPECT_EQ(run.passes_started, 1);
    EXPECT_EQ(run.progress.events(), std::vector<std::string>{"downloading"});
    EXPECT_EQ(run.progress.last_located(), kRegions);
    EXPECT_EQ(run.progress.total(), kRegions);
    EXPECT_EQ(run.progress.backwards(), 0);
}

TEST(ServerListLoader, ACatalogueThatCannotBeReadSaysWhyAndLeavesTheListEmpty) {
    testing::LoopbackHttpServer server;
    server.server().Get("/missing.json", [](const httplib::Request&, httplib::Response& response) {
        response.status = 404;
    });
    server.server().Get("/garbage.json", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("<html>maintenance</html>", "text/html");
    });
    // Answers with status 200 that hold no region: each would otherwise
    // become rows named "00区" with empty cells.
    const std::map<std::string, std::string> not_catalogues = {
        {"/empty.json", "[]"},
        {"/error.json", R"({"error":"rate limited","retry":30})"},
        {"/portal.json", "<html><script>var login = {next: '/'};</script></html>"},
        {"/nested.json", R"({"data":{"list":{"page":{}}}})"},
        {"/scalars.json", R"([1, "two", [3]])"},
    };
    for (const auto& [path, body] : not_catalogues) {
        server.server().Get(path, [body](const httplib::Request&, httplib::Response& response) {
            response.set_content(body, "application/json");
        });
    }
    // Larger than any catalogue: refused as it arrives, not held.
    server.server().Get("/endless.json", [](const httplib::Request&, httplib::Response& response) {
        response.set_content_provider(std::size_t{1} << 30, "application/json",
                                      [](std::size_t, std::size_t length, httplib::DataSink& sink) {
                                          const std::string chunk(
                                              std::min<std::size_t>(length, 65536), ' ');
                                          return sink.write(chunk.data(), chunk.size());
                                      });
    });
    server.Start();
    struct Case {
        std::string url;
        std::string reason;
    } cases[] = {
        {"http://127.0.0.1:1/lol/box/gameserver.json", "连接被拒绝"},
        {server.Url("/missing.json"), "服务器回应 HTTP 404"},
        {server.Url("/garbage.json"), "服务器列表内容无法识别"},
        {server.Url("/empty.json"), "服务器列表内容无法识别"},
        {server.Url("/error.json"), "服务器列表内容无法识别"},
        {server.Url("/portal.json"), "服务器列表内容无法识别"},
        {server.Url("/nested.json"), "服务器列表内容无法识别"},
        {server.Url("/scalars.json"), "服务器列表内容无法识别"},
        {server.Url("/endless.json"), "服务器列表过大"},
    };
    for (const Case& c : cases) {
        LoaderRun run;
        run.board.Reset({{"left over", "", "", ""}});
        Endpoints endpoints;
        endpoints.catalogue = c.url;
        endpoints.location_prefix = server.Url("/ip?ip=");

        EXPECT_FALSE(run.Load(endpoints)) << c.url;
        EXPECT_EQ(run.progress.failure(), "无法下载服务器列表: " + c.reason + " (" + c.url + ")");
        EXPECT_TRUE(run.board.Ids().empty()) << c.url;
        EXPECT_EQ(run.passes_started, 0) << c.url;
    }
}

TEST(ServerListLoader, OneRegionMakesACatalogueAndEveryElementStaysARow) {
    testing::LoopbackHttpServer server;
    const std::string body =
        Gbk(R"([{"old_name":"电信一","new_name":"艾欧尼亚","domain":"127.0.0.1"},)"
            R"( 7, {"note":"no region"}])");
    server.server().Get("/list.json", [body](const httplib::Request&, httplib::Response& response) {
        response.set_content(body, "application/json");
    });
    server.Start();
    Endpoints endpoints;
    endpoints.catalogue = server.Url("/list.json");
    endpoints.location_prefix = server.Url("/ip?ip=");
    LoaderRun run;

    ASSERT_TRUE(run.Load(endpoints));

    const BoardSnapshot board = run.board.Snapshot();
    ASSERT_EQ(board.regions.size(), 3U);
    std::set<std::string> regions;
    for (const auto& record : board.regions) {
        regions.insert(record->region_name);
    }
    EXPECT_EQ(regions, (std::set<std::string>{"", "艾欧尼亚"}));
    EXPECT_EQ(run.passes_started, 1);
}

TEST(ServerListLoader, AHugeRegionNameIsCutAsTheBoardKeepsIt) {
    // 1 MiB of 艾 (GBK B0 AC): the board keeps 21 whole characters of it.
    std::string name;
    for (int i = 0; i < (1 << 19); ++i) {
        name += "\xb0\xac";
    }
    const std::string catalogue = "[{\"old_name\": \"" + Gbk("电信一") + "\", \"new_name\": \"" +
                                  name + "\", \"domain\": \"127.0.0.2\"}]";
    testing::LoopbackHttpServer server;
    server.server().Get("/gameserver.json",
                        [&](const httplib::Request&, httplib::Response& response) {
                            response.set_content(catalogue, "application/json");
                        });
    server.Start();
    LoaderRun run;
    Endpoints endpoints;
    endpoints.catalogue = server.Url("/gameserver.json");
    endpoints.location_prefix = "http://127.0.0.1:1/ip?ip=";
    ASSERT_TRUE(run.Load(endpoints));
    const BoardSnapshot board = run.board.Snapshot();
    ASSERT_EQ(board.regions.size(), 1u);
    std::string kept;
    for (int i = 0; i < 21; ++i) {
        kept += "艾";
    }
    EXPECT_EQ(board.regions[0]->region_name, kept);
    EXPECT_EQ(board.regions[0]->display_name, "电信01区 ");
}

TEST(ServerListLoader, TimeOutsAndNameFailuresAreWordedWithTheirLimits) {
    const std::string url = "http://catalogue.example/list.json";
    struct Case {
        HttpFailure failure;
        std::string reason;
    } cases[] = {
        {HttpFailure::kNameServerSilent, "域名解析超时, DNS 服务器 10 秒内没有回应"},
        {HttpFailure::kNameNotFound, "无法解析主机名"},
        {HttpFailure::kConnectTimedOut, "连接超时, 10 秒内未能连上服务器"},
        {HttpFailure::kNoReply, "服务器 15 秒内没有回应"},
        {HttpFailure::kTooLarge, "服务器列表过大"},
    };
    for (const Case& c : cases) {
        HttpFetchResult result;
        result.failure = c.failure;
        EXPECT_EQ(ServerListLoader::DescribeCatalogueFailure(result, url,
                                                             ServerListLoader::kCatalogueLimits),
                  "无法下载服务器列表: " + c.reason + " (" + url + ")");
    }
    HttpFetchResult other;
    other.failure = HttpFailure::kOther;
    other.detail = "Recv failure: Connection reset by peer";
    EXPECT_EQ(
        ServerListLoader::DescribeCatalogueFailure(other, url, ServerListLoader::kCatalogueLimits),
        "无法下载服务器列表: 网络错误: Recv failure: Connection reset by peer (" + url + ")");
}

}  // namespace
}  // namespace quillark
