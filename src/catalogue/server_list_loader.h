#pragma once

#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "board/region_board.h"
#include "catalogue/endpoints.h"
#include "catalogue/load_progress.h"
#include "http/request_pool.h"
#include "http/shared_cookies.h"
#include "json/json_document.h"
#include "latency/resolution_queue.h"
#include "platform/http/http_fetch_result.h"
#include "platform/net/network_probe.h"

namespace quillark {

// Fills the region board from the region catalogue on a thread of its own:
// one region per catalogue entry with its display name, region name, host and
// location, then the regions sorted by name and the first test pass.
//
// Every region enters with a placeholder location, sorted by name; then the
// hosts are resolved, and each address, as its name answers, goes both to the
// location service (its answer written to its own region) and to the first
// pass, which measures the region at once rather than asking for the address
// again. So a name that does not answer holds back only its own row: the
// other rows are located and measured meanwhile. The load ends when every
// location has been asked and every probe of the first pass is out.
//
// The location requests run on threads of the loader's that live as long as
// it does; the first pass and the location lookups each run on a thread of
// the load's own, joined before the load ends. A stop request aborts every
// request and name query under way.
class ServerListLoader {
  public:
    // Requests and name look-ups running at once.
    static constexpr int kMaxInFlight = 16;
    // How long the catalogue download may take, and how large it may be:
    // room for some 50,000 regions.
    static constexpr HttpLimits kCatalogueLimits{10000, 15000, 1, std::size_t{16} << 20};

    // The first pass over the rows just loaded: it takes each row's address
    // from `resolved` as the name answers, and returns once the queue is
    // closed (it need not take them all).
    using StartTestPass = std::function<void(ResolutionQueue& resolved)>;

    // The requests share `cookies` (optional), which must outlive the loader.
    // Once `stop` is requested, the load ends at once without a pass.
    ServerListLoader(RegionBoard& board, Endpoints endpoints, const NetworkProbe& probe,
                     StartTestPass start_test_pass, LoadProgress* progress = nullptr,
                     SharedCookies* cookies = nullptr, std::stop_token stop = {})
        : board_(board),
          endpoints_(std::move(endpoints)),
          probe_(probe),
          start_test_pass_(std::move(start_test_pass)),
          cookies_(cookies),
          progress_(progress != nullptr ? *progress : no_progress_),
          stop_(stop),
          location_requests_(kMaxInFlight, cookies, std::move(stop)) {}

    // Empties the board and fills it again. False, with the board left empty,
    // no pass started and the reason given to the progress, when the
    // catalogue could not be read.
    bool LoadServerList();

    // Threads the location requests have started over the loader's life.
    int RequestThreadsStarted() const { return location_requests_.ThreadsStarted(); }

    // The short name shown in the first column (GBK, as the catalogue is): the
    // first four bytes of the old name (two characters), the last two digits
    // of the number its rest spells in Chinese numerals, then "区 ".
    static std::string DisplayName(std::string_view old_name);

    // "无法下载服务器列表: REASON (URL)" for a download that failed; the
    // reason of a download that completed but held no region is an
    // unrecognised body.
    static std::string DescribeCatalogueFailure(const HttpFetchResult& result, std::string_view url,
                                                const HttpLimits& limits);

    // Whether a parsed answer is a catalogue: an array with at least one
    // element that is an object naming a region (an old_name, new_name or
    // domain member). An error object, a web page or an empty array is not,
    // and counts as a failed download rather than as rows.
    static bool HoldsRegions(const JsonDocument& document);
    // One entry per element of a catalogue, as each element gives it (an
    // element without a region's members gives a row of empty texts).
    static std::vector<RegionBoard::Entry> EntriesOf(const JsonDocument& document);

  private:
    // The catalogue's regions (decoded to UTF-8), or nothing with the reason
    // given to the progress.
    std::optional<std::vector<RegionBoard::Entry>> DownloadCatalogue();
    // Resolves the hosts, locating and measuring each as its name answers.
    void ResolveLocateAndMeasure(const std::vector<RegionBoard::Entry>& entries,
                                 const std::vector<RowId>& rows);
    // Asks the location service about every address as it comes out of
    // `resolved`, `total` in all.
    void LocateHosts(ResolutionQueue& resolved, int total);

    RegionBoard& board_;
    Endpoints endpoints_;
    const NetworkProbe& probe_;
    StartTestPass start_test_pass_;
    SharedCookies* cookies_;
    LoadProgress no_progress_;
    LoadProgress& progress_;
    std::stop_token stop_;
    RequestPool location_requests_;
};

}  // namespace quillark
