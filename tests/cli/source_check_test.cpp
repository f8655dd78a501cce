// Which sources of a finished pass count as failed, from the list and the
// status tables as they stand.
#include "cli/source_check.h"

#include <gtest/gtest.h>

#include "listview/memory_list_control.h"
#include "listview/server_list_columns.h"
#include "platform/text_codec.h"

namespace quillark {
namespace {

using namespace server_list;

struct Row {
    const char* address;
    const char* location;
    StatePicture picture;
};

std::vector<std::string> ProblemsOf(const std::vector<Row>& rows, const StatusTables& tables) {
    MemoryListControl list;
    for (const Row& row : rows) {
        const RowId id = list.InsertRow("name", row.picture);
        list.SetCellText(id, kColumnAddress, row.address);
        list.SetCellText(id, kColumnLocation, TextCodec::Utf8ToGbk(row.location));
    }
    ResolvedEndpoints endpoints;
    endpoints.status_base = "http://status.test";
    endpoints.location_base = "http://location.test";
    return SourceCheck::Problems(list, tables, endpoints);
}

TEST(SourceCheck, NamesOnlyTheSourcesThatGaveNothing) {
    const StatusTables full{{"'1':'a'"}, {"'0':'b'"}, {"\"1\":\"0\""}, {"c"}};
    StatusTables no_shutdowns = full;
    no_shutdowns.server_select.clear();
    StatusTables no_query = full;
    no_query.status_query.clear();
    const Row good{"127.0.0.2", "中国 - 天津市", StatePicture::kAnswered};
    const Row lost{"127.0.0.3", "中国 - 杭州市", StatePicture::kNoAnswer};
    const Row unlocated{"127.0.0.4", "获取地理位置失败!", StatePicture::kAnswered};
    const Row unresolved{"", "获取地理位置失败!", StatePicture::kNoAnswer};
    const struct {
        const char* name;
        std::vector<Row> rows;
        StatusTables tables;
        std::vector<std::string> starts;  // the start of each problem, in order
    } cases[] = {
        {"all well", {good, lost, unlocated, unresolved}, full, {}},
        {"no region shut down", {good}, no_shutdowns, {}},
        {"no catalogue", {}, StatusTables{}, {}},
        {"status failed", {good, lost}, no_query, {"the status service at http://status.test"}},
        {"every lookup failed",
         {unlocated, unresolved},
         full,
         {"the location service at http://location.test"}},
        {"nothing answered", {lost, unresolved}, full, {"no region answered an echo"}},
        {"nothing resolved", {unresolved}, full, {"no host of the catalogue resolved"}},
    };
    for (const auto& c : cases) {
        const std::vector<std::string> problems = ProblemsOf(c.rows, c.tables);
        ASSERT_EQ(problems.size(), c.starts.size()) << c.name;
        for (size_t i = 0; i < problems.size(); ++i) {
            EXPECT_EQ(problems[i].rfind(c.starts[i], 0), 0u) << c.name << ": " << problems[i];
        }
    }
}

}  // namespace
}  // namespace quillark
