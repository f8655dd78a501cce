// Which sources of a finished pass count as failed, from the list and the
// status tables as they stand.
#include "cli/source_check.h"

#include <gtest/gtest.h>

namespace quillark {
namespace {

using namespace server_list;

// One catalogue row as a finished pass leaves it on the board. The cases use an empty address for
// a host that did not resolve, and a null state for a row whose advertised state was never set.
struct Row {
    const char* address;
    const char* location;
    StatePicture picture;
    const char* state = nullptr;  // the advertised state, when the pass got that far
};

// Builds a board with one entry per row, in order. Address and location are always set, but the
// state only when given. The echo is set only for measured rows: kAnswered records a 1000 µs echo
// and kNoAnswer records an empty one, while kNotMeasured leaves it unset. The check then runs on a
// snapshot of that board.
SourceCheck::Findings CheckOf(const std::vector<Row>& rows, const StatusTables& tables,
                              const ProgramStatus& status) {
    RegionBoard board;
    const std::vector<RowId> ids = board.Reset(std::vector<RegionBoard::Entry>(rows.size()));
    for (size_t i = 0; i < rows.size(); ++i) {
        board.SetAddress(ids[i], rows[i].address);
        board.SetLocation(ids[i], rows[i].location);
        if (rows[i].state != nullptr) {
            board.SetState(ids[i], rows[i].state);
        }
        if (rows[i].picture != StatePicture::kNotMeasured) {
            board.SetEchoResult(ids[i], rows[i].picture == StatePicture::kAnswered
                                            ? std::optional(std::chrono::microseconds(1000))
                                            : std::nullopt);
        }
    }
    ResolvedEndpoints endpoints;
    endpoints.status_base = "http://status.test";
    endpoints.location_base = "http://location.test";
    return SourceCheck::Check(board.Snapshot(), status, tables, endpoints);
}

TEST(SourceCheck, NamesOnlyTheSourcesThatGaveNothing) {
    // `full` has one entry in each of the four tables. Each variant clears just one of them:
    // server_select in `no_shutdowns` and status_query in `no_query`.
    const StatusTables full{{"'1':'a'"}, {"'0':'b'"}, {"\"1\":\"0\""}, {"c"}};
    StatusTables no_shutdowns = full;
    no_shutdowns.server_select.clear();
    StatusTables no_query = full;
    no_query.status_query.clear();
    const Row good{"127.0.0.2", "中国 - 天津市", StatePicture::kAnswered};
    const Row lost{"127.0.0.3", "中国 - 杭州市", StatePicture::kNoAnswer};
    const Row unlocated{"127.0.0.4", "获取地理位置失败!", StatePicture::kAnswered};
    const Row unresolved{"", "获取地理位置失败!", StatePicture::kNoAnswer};
    const Row unknown{"127.0.0.5", "中国 - 上海市", StatePicture::kAnswered, "未知状态"};
    const Row busy{"127.0.0.6", "中国 - 上海市", StatePicture::kAnswered, "拥挤"};
    ProgramStatus status_down;
    status_down.status_failure = "无法读取大区状态: 连接被拒绝 (http://status.test/x)";
    ProgramStatus location_down;
    location_down.location_failure = "无法查询服务器位置: 连接被拒绝 (http://location.test/x)";
    // In each case, `failed` is whether the pass counts as failed. `starts` holds only the
    // problems the check adds itself. The "status request failed" and "location request failed"
    // cases expect failed with nothing unreported, since the failure already sits in
    // ProgramStatus. The "no catalogue" case shows that a status failure with no rows at all does
    // not fail the pass.
    const struct {
        const char* name;
        std::vector<Row> rows;
        StatusTables tables;
        ProgramStatus status;
        bool failed;
        std::vector<std::string> starts;  // the start of each unreported problem, in order
    } cases[] = {
        {"all well", {good, lost, unlocated, unresolved}, full, {}, false, {}},
        {"a region the status service does not know", {unknown, busy}, full, {}, false, {}},
        {"the status service knows no region of the catalogue",
         {unknown, unknown},
         full,
         {},
         true,
         {"the status service at http://status.test names no region"}},
        {"no region shut down", {good}, no_shutdowns, {}, false, {}},
        {"no catalogue", {}, StatusTables{}, status_down, false, {}},
        {"status request failed", {good}, StatusTables{}, status_down, true, {}},
        {"location request failed", {good}, full, location_down, true, {}},
        {"status answered nothing usable",
         {good, lost},
         no_query,
         {},
         true,
         {"the status service at http://status.test"}},
        {"every lookup came back empty",
         {unlocated, unresolved},
         full,
         {},
         true,
         {"the location service at http://location.test"}},
        {"nothing answered", {lost, unresolved}, full, {}, true, {"no region answered a probe"}},
        {"nothing resolved", {unresolved}, full, {}, true, {"no host of the catalogue resolved"}},
    };
    // The count is asserted before the prefixes are compared, so a short result stops the case
    // instead of indexing past its end.
    for (const auto& c : cases) {
        const SourceCheck::Findings result = CheckOf(c.rows, c.tables, c.status);
        EXPECT_EQ(result.failed, c.failed) << c.name;
        ASSERT_EQ(result.unreported.size(), c.starts.size()) << c.name;
        for (size_t i = 0; i < c.starts.size(); ++i) {
            // rfind from position 0 can only match at index 0, which makes this a starts-with
            // test.
            EXPECT_EQ(result.unreported[i].rfind(c.starts[i], 0), 0u)
                << c.name << ": " << result.unreported[i];
        }
    }
}

}  // namespace
}  // namespace quillark
