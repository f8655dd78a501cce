#include "catalogue/region_status_feed.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/text/text_codec.h"
#include "support/region_service.h"

namespace quillark {
namespace {

std::string Gbk(const char* utf8) {
    return TextCodec::Utf8ToGbk(utf8);
}

TEST(TextBetween, CutsBetweenMarkersIgnoringAsciiCase) {
    struct Case {
        std::string text, start, end, expected;
    } cases[] = {
        {"x ServerInfo : {a,b}, y", "ServerInfo : {", "},", "a,b"},
        {"serverinfo : {a}, y", "ServerInfo : {", "},", "a"},
        {"no marker", "[{", "},", ""},
        {"[{ no end", "[{", "},", ""},
        {"}, before [{", "[{", "},", ""},
        {"[{},", "[{", "},", ""},
        {"", "", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RegionStatusFeed::TextBetween(c.text, c.start, c.end), c.expected) << c.text;
    }
}

TEST(SplitPieces, KeepsEmptyInnerPieces) {
    using Pieces = std::vector<std::string>;
    EXPECT_EQ(RegionStatusFeed::SplitPieces("a,,b,"), (Pieces{"a", "", "b"}));
    EXPECT_EQ(RegionStatusFeed::SplitPieces(""), Pieces{});
}

// Tables written as the resources would hold them, for the lookup chain.
StatusTables SampleTables() {
    std::string script =
        Gbk("var LOLServerStatus = { ServerInfo : { '7':'甲', '8':'乙', '9':'丙', '8':'丁' },\n"
            "ServerStatus : { '1':'正常', '2':'拥挤', '3':'满载', '10':'维护' }, };");
    std::string query = Gbk("[{\"7\":\"2\",\"9\":\"1\",\"3\":\"3\"},{}]");
    std::string select =
        Gbk("LOLServerSelect.STD_DATA=[{t:\"甲\", status:\"1\"},{t:\"丙\"},\t{status:\"0\"},"
            "{t:\"戊\", status:\"1\"}];");
    return RegionStatusFeed::CutTables(script, query, select);
}

TEST(RegionStatusLookup, ChainsNameToIdToCodeToLabel) {
    StatusTables tables = SampleTables();
    EXPECT_EQ(RegionStatusFeed::LookupRegionStatus(tables, Gbk("甲")), Gbk("拥挤"));
    // 丙's server-select entry is followed by a piece with status 0: shut down.
    EXPECT_EQ(RegionStatusFeed::LookupRegionStatus(tables, Gbk("丙")), Gbk("停机"));
    // 乙 has id 8, which the status query does not know; the later 丁 piece
    // with the same id is never tried.
    EXPECT_EQ(RegionStatusFeed::LookupRegionStatus(tables, Gbk("乙")), Gbk("未知状态"));
    EXPECT_EQ(RegionStatusFeed::LookupRegionStatus(tables, Gbk("庚")), Gbk("未知状态"));
    EXPECT_EQ(RegionStatusFeed::LookupRegionStatus(StatusTables{}, Gbk("甲")), Gbk("未知状态"));
}

TEST(RegionStatusLookup, StateCodeIsSearchedAsPlainText) {
    StatusTables tables;
    tables.server_info = {Gbk("'5':'甲'")};
    tables.status_query = {"\"5\":\"1\""};
    tables.server_status = {Gbk("'10':'维护'"), Gbk("'1':'正常'")};
    EXPECT_EQ(RegionStatusFeed::LookupRegionStatus(tables, Gbk("甲")), Gbk("维护"));
}

TEST(RegionStatusLookup, LabelFoundAfterAShutDownCheckThatPassed) {
    StatusTables tables = SampleTables();
    tables.server_info.push_back(Gbk(" '3':'戊'"));
    EXPECT_EQ(RegionStatusFeed::LookupRegionStatus(tables, Gbk("戊")), Gbk("满载"));
}

// The server-select data as the resource holds it, cut into pieces.
StatusTables SelectTables(const char* utf8_entries) {
    return RegionStatusFeed::CutTables(
        "", "", Gbk((std::string("LOLServerSelect.STD_DATA=") + utf8_entries + ";").c_str()));
}

TEST(RegionStatusLookup, OwnEntryStatusDecidesShutDown) {
    struct Case {
        const char* entries;
        const char* region;
        bool shut_down;
    } cases[] = {
        // A region's own status "1" keeps it running, though a later entry is
        // shut down and its "10" holds a "1".
        {R"([{t:"艾欧尼亚",v:"1",status:"1"},{t:"祖安",v:"2",status:"1"},{t:"诺克萨斯",v:"10",status:"0"}])",
         "艾欧尼亚", false},
        {R"([{t:"艾欧尼亚",v:"1",status:"1"},{t:"祖安",v:"2",status:"1"},{t:"诺克萨斯",v:"10",status:"0"}])",
         "祖安", false},
        {R"([{t:"艾欧尼亚",v:"1",status:"1"},{t:"祖安",v:"2",status:"1"},{t:"诺克萨斯",v:"10",status:"0"}])",
         "诺克萨斯", true},
        // An entry with an empty status, or none, leaves it to the first
        // status after the name.
        {R"([{t:"甲",v:"1",status:""},{t:"乙",status:"0"}])", "甲", true},
        {R"([{t:"甲",v:"1"},{t:"乙",status:"0"}])", "甲", true},
        {R"([{t:"甲",v:"1"},{t:"乙",status:"2"}])", "甲", false},
        {R"([{t:"甲",v:"1"}])", "甲", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RegionStatusFeed::LookupRegionStatus(SelectTables(c.entries), Gbk(c.region)) ==
                      Gbk("停机"),
                  c.shut_down)
            << c.entries << " " << c.region;
    }
}

TEST(StatusTableStore, OldSnapshotOutlivesPublish) {
    StatusTableStore store;
    std::shared_ptr<const StatusTables> old = store.Snapshot();
    auto fresh = std::make_shared<StatusTables>();
    fresh->server_info = {"x"};
    store.Publish(fresh);
    EXPECT_TRUE(old->server_info.empty());
    EXPECT_EQ(store.Snapshot()->server_info.size(), 1u);
}

TEST(BytesToGbText, KeepsGbkAndReplacesBrokenSequences) {
    EXPECT_EQ(RegionStatusFeed::BytesToGbText(Gbk("正常")), Gbk("正常"));
    EXPECT_EQ(RegionStatusFeed::BytesToGbText("a\xB0"), "a?");
    EXPECT_EQ(RegionStatusFeed::BytesToGbText(""), "");
}

using namespace std::chrono_literals;

TEST(RegionStatusFeedFetch, AsksForTheThreeResourcesAtOnceAndPublishesWhenAllHaveEnded) {
    testing::RegionService service(3, 150ms);
    service.HoldUntilInFlight(3, 10s);
    StatusTableStore store;
    RegionStatusFeed feed(service.MakeEndpoints(), store);

    ASSERT_TRUE(feed.FetchRegionStatus());

    EXPECT_EQ(service.server().Requests(), 3);
    EXPECT_EQ(service.server().PeakInFlight(), 3);
    // The feed's own lookup takes and gives UTF-8, as the board holds names.
    EXPECT_EQ(feed.LookupRegionStatus("大区2"), "正常");
    EXPECT_EQ(feed.LookupRegionStatus("大区9"), "未知状态");
}

TEST(RegionStatusFeedFetch, FailedRequestsLeaveTheirTablesEmpty) {
    Endpoints endpoints;
    endpoints.status_script = "http://127.0.0.1:1/status.js";
    endpoints.status_query = "http://127.0.0.1:1/query.php";
    endpoints.server_select = "http://127.0.0.1:1/select.js";
    StatusTableStore store;
    auto stale = std::make_shared<StatusTables>();
    stale->server_info = {"'1':'x'"};
    store.Publish(stale);

    RegionStatusFeed feed(endpoints, store);
    EXPECT_TRUE(feed.FetchRegionStatus());
    EXPECT_TRUE(store.Snapshot()->server_info.empty());
    EXPECT_TRUE(store.Snapshot()->status_query.empty());
    // The first failing address, in the words the front ends show as they are.
    EXPECT_EQ(feed.LastFailure(), "无法读取大区状态: 连接被拒绝 (http://127.0.0.1:1/status.js)");
}

TEST(RegionStatusFeedFetch, ACallDuringAFetchSharesItAndALaterCallFetchesAgain) {
    testing::RegionService service(2, 300ms);
    StatusTableStore store;
    RegionStatusFeed feed(service.MakeEndpoints(), store);

    std::thread first([&] { feed.FetchRegionStatus(); });
    while (service.server().Requests() < 3) {
        std::this_thread::sleep_for(1ms);
    }
    // The first fetch is waiting for its answers: this call joins it.
    ASSERT_TRUE(feed.FetchRegionStatus());
    EXPECT_EQ(feed.LookupRegionStatus("大区1"), "正常");
    first.join();
    EXPECT_EQ(service.server().Requests(), 3);

    ASSERT_TRUE(feed.FetchRegionStatus());
    EXPECT_EQ(service.server().Requests(), 6);
}

}  // namespace
}  // namespace quillark
