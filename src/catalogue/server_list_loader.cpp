#include "catalogue/server_list_loader.h"

#include <algorithm>
#include <cstdio>
#include <thread>
#include <utility>

#include "board/server_list_columns.h"
#include "board/sort_order.h"
#include "catalogue/chinese_numeral_value.h"
#include "catalogue/server_location_lookup.h"
#include "catalogue/service_failure.h"
#include "http/http_request.h"
#include "json/json_document.h"
#include "platform/text/gbk_literal.h"
#include "platform/text/text_codec.h"
#include "support/thread_start.h"
#include "text/gbk.h"

namespace quillark {

using namespace literals;

namespace {

// A region name from the catalogue (GBK) as UTF-8, converted only as far as
// the board keeps it: UTF-8 is never shorter than GBK, so the board's cut
// comes out the same, and a hostile name of megabytes costs nothing more.
std::string RegionName(std::string_view gbk) {
    size_t end = 0;
    while (end < gbk.size() && end + gbk::CharLength(gbk, end) <= RegionBoard::kMaxNameBytes) {
        end += gbk::CharLength(gbk, end);
    }
    return TextCodec::GbkToUtf8(gbk.substr(0, end));
}

// The reason of a failed download in the user's words.
std::string DownloadFailureReason(const HttpFetchResult& result, const HttpLimits& limits) {
    switch (result.failure) {
        case HttpFailure::kNone:
            return "服务器列表内容无法识别";
        case HttpFailure::kTooLarge:
            return "服务器列表过大";
        default:
            return TransportFailureReason(result, limits);
    }
}

// Whether the node at `path` exists, whatever its value.
bool Exists(const JsonDocument& document, const std::string& path) {
    int node = -1;
    document.GetCount(path, node);
    return node != -1;
}

// Work of one load beside the loader's own thread, joined by Finish. When no
// thread can be started it runs in Finish instead, after the loader's own
// work, so that what it waits for is already there.
class LoadJob {
  public:
    explicit LoadJob(std::function<void()> work) : work_(std::move(work)) {
        if (Result<std::jthread> started = StartThread(work_); started.Ok()) {
            thread_ = std::move(started).Value();
        }
    }
    void Finish() {
        const std::function<void()> work = std::exchange(work_, nullptr);
        if (thread_.joinable()) {
            thread_.join();
        } else if (work) {
            work();
        }
    }
    ~LoadJob() { Finish(); }
    LoadJob(const LoadJob&) = delete;
    LoadJob& operator=(const LoadJob&) = delete;

  private:
    std::function<void()> work_;
    std::jthread thread_;
};

}  // namespace

bool ServerListLoader::HoldsRegions(const JsonDocument& document) {
    if (KindOf(document.GetText("")) != JsonKind::kArray) {
        return false;
    }
    const int count = document.GetCount("");
    for (int i = 1; i <= count; ++i) {
        const std::string element = "[" + std::to_string(i) + "]";
        if (KindOf(document.GetText(element)) == JsonKind::kObject &&
            (Exists(document, element + ".old_name") || Exists(document, element + ".new_name") ||
             Exists(document, element + ".domain"))) {
            return true;
        }
    }
    return false;
}

std::vector<RegionBoard::Entry> ServerListLoader::EntriesOf(const JsonDocument& document) {
    std::vector<RegionBoard::Entry> entries;
    const int count = document.GetCount("");
    for (int i = 1; i <= count; ++i) {
        const std::string element = "[" + std::to_string(i) + "]";
        entries.push_back(
            {TextCodec::GbkToUtf8(DisplayName(document.GetText(element + ".old_name"))),
             RegionName(document.GetText(element + ".new_name")),
             TextCodec::GbkToUtf8(document.GetText(element + ".domain")),
             "正在查询服务器物理归属地..."});
    }
    return entries;
}

bool ServerListLoader::LoadServerList() {
    progress_.DownloadingCatalogue();
    board_.Reset({});
    const std::optional<std::vector<RegionBoard::Entry>> entries = DownloadCatalogue();
    if (!entries) {
        return false;
    }
    progress_.CatalogueRead();
    progress_.LocatingHosts(0, static_cast<int>(entries->size()));
    const std::vector<RowId> rows = board_.Reset(*entries);
    board_.Sort([](const Region& a, const Region& b) {
        return CompareAscending(a, b, server_list::kColumnName) < 0;
    });
    ResolveLocateAndMeasure(*entries, rows);
    return true;
}

std::optional<std::vector<RegionBoard::Entry>> ServerListLoader::DownloadCatalogue() {
    HttpRequest request(cookies_);
    request.SetStopToken(stop_);
    request.SetLimits(kCatalogueLimits);
    request.Open("GET", endpoints_.catalogue);
    request.Send();
    HttpFetchResult result = request.Outcome();
    if (ServiceRequestFailed(result) && result.Completed()) {
        result.failure = HttpFailure::kHttpStatus;  // an error page is no catalogue
    }
    std::vector<RegionBoard::Entry> entries;
    if (result.Completed()) {
        // The catalogue is GBK JSON; it is read byte for byte up to its first NUL.
        std::string body = request.ResponseBody();
        body.resize(std::min(body.size(), body.find('\0')));
        JsonDocument document;
        document.Parse(body, false);
        if (HoldsRegions(document)) {
            entries = EntriesOf(document);
        }
    }
    if (entries.empty()) {
        progress_.CatalogueFailed(
            DescribeCatalogueFailure(result, endpoints_.catalogue, kCatalogueLimits));
        return std::nullopt;
    }
    return entries;
}

void ServerListLoader::ResolveLocateAndMeasure(const std::vector<RegionBoard::Entry>& entries,
                                               const std::vector<RowId>& rows) {
    std::vector<std::string> hosts;
    hosts.reserve(entries.size());
    for (const RegionBoard::Entry& entry : entries) {
        hosts.push_back(entry.host);
    }
    ResolutionQueue for_locations;
    ResolutionQueue for_pass;
    LoadJob locating([&] { LocateHosts(for_locations, static_cast<int>(rows.size())); });
    LoadJob measuring([&] {
        if (!stop_.stop_requested()) {
            start_test_pass_(for_pass);
        }
    });
    probe_.ResolveHosts(hosts, [&](std::size_t i, const HostResolution& resolution) {
        for_locations.Push(rows[i], resolution);
        for_pass.Push(rows[i], resolution);
    });
    for_locations.Close();
    for_pass.Close();
    locating.Finish();
    measuring.Finish();
}

void ServerListLoader::LocateHosts(ResolutionQueue& resolved, int total) {
    HttpLimits limits;
    limits.max_in_flight = kMaxInFlight;
    const ServerLocationLookup locations(endpoints_.location_prefix, limits, cookies_);
    // Written by the request that takes the i-th address, before its result
    // is handed back on this thread.
    std::vector<RowId> row_of(static_cast<std::size_t>(total), RowId::kNone);
    int answered = 0;
    int located = 0;
    const std::string failure = locations.LookupServerLocations(
        row_of.size(),
        [&](std::size_t i) -> std::optional<std::string> {
            std::optional<ResolutionQueue::Resolved> next = resolved.Take();
            if (!next) {
                return std::nullopt;
            }
            row_of[i] = next->row;
            // A name without an address is asked about as it is: the service
            // answers that it cannot place it.
            return std::move(next->resolution.address);
        },
        [&](std::size_t i, const std::string& location) {
            board_.SetLocation(row_of[i], TextCodec::GbkToUtf8(location));
            located += location == ServerLocationLookup::FailedLocation() ? 0 : 1;
            progress_.LocatingHosts(++answered, total);
        },
        location_requests_);
    progress_.LocationsLookedUp(failure, located);
}

std::string ServerListLoader::DescribeCatalogueFailure(const HttpFetchResult& result,
                                                       std::string_view url,
                                                       const HttpLimits& limits) {
    return "无法下载服务器列表: " + DownloadFailureReason(result, limits) + " (" +
           std::string(url) + ")";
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
