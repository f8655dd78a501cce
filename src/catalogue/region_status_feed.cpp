#include "catalogue/region_status_feed.h"

#include "catalogue/service_failure.h"
#include "http/request_pool.h"
#include "platform/text/gbk_literal.h"
#include "platform/text/text_codec.h"
#include "text/gbk.h"

namespace quillark {
namespace {

using namespace literals;

// An empty search text is contained in every non-empty piece.
bool Contains(std::string_view piece, std::string_view needle) {
    if (needle.empty()) {
        return !piece.empty();
    }
    return gbk::Find(piece, needle) != -1;
}

const std::string* FirstContaining(const std::vector<std::string>& pieces,
                                   std::string_view needle) {
    for (const std::string& piece : pieces) {
        if (Contains(piece, needle)) {
            return &piece;
        }
    }
    return nullptr;
}

// The status field of the server-select entry that starts at `first` (the
// piece holding the region's name): the first one found before the entry's
// closing brace; empty when the entry has none.
std::string OwnEntryStatus(const std::vector<std::string>& pieces, std::size_t first) {
    for (std::size_t i = first; i < pieces.size(); ++i) {
        const std::string status =
            RegionStatusFeed::TextBetween(gbk::Trim(pieces[i]), "status:\"", "\"}");
        if (!status.empty() || gbk::Find(pieces[i], "}") != -1) {
            return status;
        }
    }
    return {};
}

// Whether the server-select data says the region is shut down (status "0").
// The region's own entry decides when it carries a status, wherever the
// commas cut it. Only an entry without one falls back to the walk: the
// search text becomes the name piece's status field (empty, which matches
// the next non-empty piece), so the first status field after the name
// decides, and the walk goes on with each status found as its search text.
// Without the first rule that walk carries one region's status "1" on to
// every later piece holding a "1" ("10" included) and shuts down regions
// whose own entry says they run.
bool IsShutDown(const StatusTables& tables, std::string_view region_name) {
    const std::string name_search = "\"" + std::string(region_name);
    std::string search = name_search;
    const std::vector<std::string>& pieces = tables.server_select;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (!Contains(pieces[i], search)) {
            continue;
        }
        if (search == name_search) {
            const std::string own = OwnEntryStatus(pieces, i);
            if (!own.empty()) {
                return own == "0";
            }
        }
        search = RegionStatusFeed::TextBetween(gbk::Trim(pieces[i]), "status:\"", "\"}");
        if (search == "0") {
            return true;
        }
    }
    return false;
}

// One resource, read as the tables are cut from it: the status query as the
// request decodes it by its declared charset, the two scripts in the
// resources' Chinese encoding whatever they declare. Empty when the request
// failed.
struct Resource {
    std::string text;
    HttpFetchResult outcome;
};

Resource Read(HttpRequest& request, const std::string& url, bool by_declared_charset) {
    request.SetLimits(HttpLimits{});
    request.Open("GET", url);
    request.Send();
    Resource resource;
    resource.outcome = request.Outcome();
    resource.text = by_declared_charset ? request.ResponseText()
                                        : RegionStatusFeed::BytesToGbText(request.ResponseBody());
    return resource;
}

}  // namespace

bool RegionStatusFeed::FetchRegionStatus() {
    std::unique_lock lock(fetch_mutex_);
    if (fetching_) {
        const std::uint64_t running = fetches_ended_;
        fetch_ended_.wait(lock, [&] { return fetches_ended_ != running; });
        return true;
    }
    fetching_ = true;
    lock.unlock();
    FetchAndPublish();
    lock.lock();
    fetching_ = false;
    ++fetches_ended_;
    fetch_ended_.notify_all();
    return true;
}

void RegionStatusFeed::FetchAndPublish() {
    enum Which : std::size_t { kScript, kQuery, kSelect };
    const std::vector<std::string> urls = {endpoints_.status_script, endpoints_.status_query,
                                           endpoints_.server_select};
    // The three at once: a pass waits for the slowest, not for their sum.
    std::vector<Resource> resources(urls.size());
    requests_.Run<Resource>(
        urls.size(),
        [&urls](std::size_t i, HttpRequest& request) {
            return Read(request, urls[i], i == kQuery);
        },
        [&resources](std::size_t i, Resource resource) { resources[i] = std::move(resource); });
    std::string failure;
    for (std::size_t i = 0; i < urls.size() && failure.empty(); ++i) {
        if (ServiceRequestFailed(resources[i].outcome)) {
            failure = DescribeServiceFailure("无法读取大区状态", resources[i].outcome, urls[i],
                                             HttpLimits{});
        }
    }
    auto tables = std::make_shared<const StatusTables>(
        CutTables(resources[kScript].text, resources[kQuery].text, resources[kSelect].text));
    {
        std::lock_guard lock(failure_mutex_);
        health_.Record(failure.empty() && tables->Usable(), std::chrono::system_clock::now());
        last_failure_ = std::move(failure);
    }
    store_.Publish(std::move(tables));
}

std::string RegionStatusFeed::LastFailure() const {
    std::lock_guard lock(failure_mutex_);
    return last_failure_;
}

SourceHealth RegionStatusFeed::Health() const {
    std::lock_guard lock(failure_mutex_);
    return health_;
}

std::string RegionStatusFeed::TextBetween(std::string_view text, std::string_view start,
                                          std::string_view end) {
    long a = gbk::Find(text, start, 1, gbk::Case::kIgnoreAscii);
    if (a == -1) {
        return {};
    }
    a += static_cast<long>(start.size());
    long b = gbk::Find(text, end, a, gbk::Case::kIgnoreAscii);
    if (b == -1 || b < a) {
        return {};
    }
    return std::string(text.substr(static_cast<size_t>(a - 1), static_cast<size_t>(b - a)));
}

std::vector<std::string> RegionStatusFeed::SplitPieces(std::string_view text) {
    return gbk::Split(text, ",");
}

std::string RegionStatusFeed::BytesToGbText(std::string_view bytes) {
    // The resources are GB2312, which GBK contains: decoding and encoding again
    // keeps every valid character and turns broken sequences into '?'.
    return TextCodec::Utf16ToGbk(TextCodec::GbkToUtf16(bytes));
}

StatusTables RegionStatusFeed::CutTables(std::string_view status_script,
                                         std::string_view status_query,
                                         std::string_view server_select) {
    StatusTables tables;
    tables.server_info = SplitPieces(TextBetween(status_script, "ServerInfo : {", "},"));
    tables.server_status = SplitPieces(TextBetween(status_script, "ServerStatus : {", "},"));
    tables.status_query = SplitPieces(TextBetween(status_query, "[{", "},"));
    tables.server_select =
        SplitPieces(TextBetween(server_select, "LOLServerSelect.STD_DATA=", "];"));
    return tables;
}

std::string RegionStatusFeed::LookupRegionStatus(const StatusTables& tables,
                                                 std::string_view region_name) {
    if (IsShutDown(tables, region_name)) {
        return "停机"_gbk;
    }
    const std::string* info =
        FirstContaining(tables.server_info, ":'" + std::string(region_name) + "'");
    if (info == nullptr) {
        return "未知状态"_gbk;
    }
    std::string id = TextBetween(gbk::Trim(*info), "'", "':");
    const std::string* query = FirstContaining(tables.status_query, "\"" + id + "\":");
    if (query == nullptr) {
        return "未知状态"_gbk;
    }
    std::string code = TextBetween(*query, ":\"", "\"");
    const std::string* status = FirstContaining(tables.server_status, code);
    if (status == nullptr) {
        return "未知状态"_gbk;
    }
    return TextBetween(*status, ":'", "'");
}

std::string RegionStatusFeed::LookupRegionStatus(std::string_view region_name) const {
    const std::string label =
        LookupRegionStatus(*store_.Snapshot(), TextCodec::Utf8ToGbk(region_name));
    return TextCodec::GbkToUtf8(label);
}

}  // namespace quillark
