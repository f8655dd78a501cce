#include "catalogue/server_list_loader.h"

#include <cstdio>
#include <system_error>
#include <thread>

#include "catalogue/chinese_numeral_value.h"
#include "catalogue/server_location_lookup.h"
#include "catalogue/service_failure.h"
#include "json/json_document.h"
#include "listview/column_sort.h"
#include "listview/server_list_columns.h"
#include "platform/gbk_literal.h"
#include "platform/text_codec.h"
#include "platform/url_reader.h"

namespace quillark {

using namespace literals;

namespace {

// The reason of a failed download in the user's words.
std::string DownloadFailureReason(const HttpFetchResult& result, const HttpLimits& limits) {
    switch (result.failure) {
        case HttpFailure::kNone:
            return "服务器列表内容无法识别"_gbk;
        case HttpFailure::kTooLarge:
            return "服务器列表过大"_gbk;
        default:
            return TransportFailureReason(result, limits);
    }
}

}  // namespace

bool ServerListLoader::LoadServerList() {
    progress_.DownloadingCatalogue();
    list_.DeleteAllRows();
    const std::optional<std::vector<Region>> regions = DownloadCatalogue();
    if (!regions) {
        return false;
    }
    progress_.LocatingHosts(0, static_cast<int>(regions->size()));
    std::vector<RowId> rows;
    rows.reserve(regions->size());
    for (const Region& region : *regions) {
        const RowId row = list_.InsertRow(DisplayName(region.old_name), StatePicture::kNotMeasured);
        list_.SetCellText(row, server_list::kColumnRegion, region.region_name);
        list_.SetCellText(row, server_list::kColumnHost, region.host);
        list_.SetCellText(row, server_list::kColumnLocation, "正在查询服务器物理归属地..."_gbk);
        rows.push_back(row);
    }
    LocateHostsWhilePreparingThePass(*regions, rows);
    SortServerList(list_, server_list::kColumnName);
    start_test_pass_();
    return true;
}

std::optional<std::vector<ServerListLoader::Region>> ServerListLoader::DownloadCatalogue() {
    const HttpFetchResult result = UrlReader::Fetch(endpoints_.catalogue, kCatalogueLimits);
    std::vector<Region> regions;
    if (result.Completed()) {
        // The catalogue is GBK JSON; it is read byte for byte up to its first NUL.
        JsonDocument document;
        document.Parse(result.body.substr(0, result.body.find('\0')), false);
        const int count = document.GetCount("");
        for (int i = 1; i <= count; ++i) {
            const std::string element = "[" + std::to_string(i) + "]";
            regions.push_back({document.GetText(element + ".old_name"),
                               document.GetText(element + ".new_name"),
                               document.GetText(element + ".domain")});
        }
    }
    if (regions.empty()) {
        progress_.CatalogueFailed(
            DescribeCatalogueFailure(result, endpoints_.catalogue, kCatalogueLimits));
        return std::nullopt;
    }
    return regions;
}

void ServerListLoader::LocateHostsWhilePreparingThePass(const std::vector<Region>& regions,
                                                        const std::vector<RowId>& rows) {
    if (!prepare_test_pass_) {
        LocateHosts(regions, rows);
        return;
    }
    std::jthread preparing;
    try {
        preparing = std::jthread(prepare_test_pass_);
    } catch (const std::system_error&) {
        prepare_test_pass_();
    }
    LocateHosts(regions, rows);
}

void ServerListLoader::LocateHosts(const std::vector<Region>& regions,
                                   const std::vector<RowId>& rows) {
    const int total = static_cast<int>(regions.size());
    std::vector<std::string> hosts;
    for (const Region& region : regions) {
        hosts.push_back(region.host);
    }
    std::vector<std::string> addresses(regions.size());
    probe_.ResolveHosts(hosts, [&](std::size_t i, const HostResolution& resolution) {
        addresses[i] = resolution.address;
    });
    HttpLimits limits;
    limits.max_in_flight = kMaxInFlight;
    const ServerLocationLookup locations(endpoints_.location_prefix, limits);
    int located = 0;
    const std::string failure =
        locations.LookupServerLocations(addresses, [&](std::size_t i, const std::string& location) {
            list_.SetCellText(rows[i], server_list::kColumnLocation, location);
            progress_.LocatingHosts(++located, total);
        });
    progress_.LocationsLookedUp(failure);
}

std::string ServerListLoader::DescribeCatalogueFailure(const HttpFetchResult& result,
                                                       std::string_view url,
                                                       const HttpLimits& limits) {
    return "无法下载服务器列表: "_gbk + DownloadFailureReason(result, limits) + " (" +
           TextCodec::Utf8ToGbk(url) + ")";
}

std::string ServerListLoader::DisplayName(std::string_view old_name) {
    const std::string_view prefix = old_name.substr(0, 4);
    const std::string_view rest = old_name.size() > 4 ? old_name.substr(4) : std::string_view();
    char number[64];
    std::snprintf(number, sizeof number, "0%.13g", ChineseNumeralValue(std::string(rest)));
    const std::string_view padded(number);
    return std::string(prefix) + std::string(padded.substr(padded.size() - 2)) + "区 "_gbk;
}

}  // namespace quillark
