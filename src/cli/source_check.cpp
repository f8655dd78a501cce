#include "cli/source_check.h"

#include "listview/server_list_columns.h"
#include "platform/gbk_literal.h"

namespace quillark {

using namespace literals;
using namespace server_list;

std::vector<std::string> SourceCheck::Problems(ListControl& list, const StatusTables& status,
                                               const ResolvedEndpoints& endpoints) {
    const std::string failed_location = "获取地理位置失败!"_gbk;
    int rows = 0;
    int resolved = 0;
    int failed_locations = 0;
    int answered = 0;
    for (const RowId row : list.RowIds()) {
        ++rows;
        if (!list.GetCellText(row, kColumnAddress).empty()) {
            ++resolved;
            failed_locations += list.GetCellText(row, kColumnLocation) == failed_location ? 1 : 0;
        }
        answered += list.GetStatePicture(row) == StatePicture::kAnswered ? 1 : 0;
    }
    std::vector<std::string> problems;
    if (rows == 0) {
        return problems;  // the catalogue's failure says it all
    }
    // The shut-down list may well be empty; the other tables never are.
    if (status.server_info.empty() || status.server_status.empty() || status.status_query.empty()) {
        problems.push_back("the status service at " + endpoints.status_base +
                           " gave no usable answer (states show as 未知状态): check that it "
                           "answers, or choose another with --status-url");
    }
    if (resolved > 0 && failed_locations == resolved) {
        problems.push_back("the location service at " + endpoints.location_base +
                           " located no address (every location is 获取地理位置失败!): check "
                           "that it answers, or choose another with --location-url");
    }
    if (answered == 0) {
        problems.push_back(resolved == 0
                               ? "no host of the catalogue resolved to an address: nothing "
                                 "could be measured"
                               : "no region answered an echo: nothing could be measured");
    }
    return problems;
}

}  // namespace quillark
