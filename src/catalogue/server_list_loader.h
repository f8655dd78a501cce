#pragma once

#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "board/region_board.h"
#include "catalogue/endpoints.h"
#include "catalogue/load_progress.h"
#include "http/request_pool.h"
#include "http/shared_cookies.h"
#include "json/json_document.h"
#include "platform/http/http_fetch_result.h"
#include "platform/net/network_probe.h"

namespace quillark {

// Fills the region board from the region catalogue on a thread of its own:
// one region per catalogue entry with its display name, region name, host and
// location, then the regions sorted by name and the first test pass.
//
// Every region enters with a placeholder location; then the hosts are
// resolved and the location service asked about them concurrently, each
// answer written to its own region as it arrives. Meanwhile the pass is prepared
// (its status requests need only the catalogue). The sort and the pass wait
// for the last answer; the pass measures at the addresses found here rather
// than asking for them again.
//
// The location requests run on threads of the loader's that live as long as
// it does; a stop request aborts every request and name query under way.
class ServerListLoader {
  public:
    // Requests and name look-ups running at once.
    static constexpr int kMaxInFlight = 16;
    // How long the catalogue download may take, and how large it may be:
    // room for some 50,000 regions.
    static constexpr HttpLimits kCatalogueLimits{10000, 15000, 1, std::size_t{16} << 20};

    // Each region's resolved address, by its row.
    using Resolutions = std::unordered_map<RowId, HostResolution>;
    using StartTestPass = std::function<void(const Resolutions& found)>;

    // `prepare_test_pass` (optional) runs on a thread of its own while the
    // hosts are located; it has ended before `start_test_pass` runs. The
    // requests share `cookies` (optional), which must outlive the loader.
    // Once `stop` is requested, the load ends at once without a pass.
    ServerListLoader(RegionBoard& board, Endpoints endpoints, const NetworkProbe& probe,
                     StartTestPass start_test_pass, LoadProgress* progress = nullptr,
                     std::function<void()> prepare_test_pass = {}, SharedCookies* cookies = nullptr,
                     std::stop_token stop = {})
        : board_(board),
          endpoints_(std::move(endpoints)),
          probe_(probe),
          start_test_pass_(std::move(start_test_pass)),
          prepare_test_pass_(std::move(prepare_test_pass)),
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
    Resolutions LocateHostsWhilePreparingThePass(const std::vector<RegionBoard::Entry>& entries,
                                                 const std::vector<RowId>& rows);
    Resolutions LocateHosts(const std::vector<RegionBoard::Entry>& entries,
                            const std::vector<RowId>& rows);

    RegionBoard& board_;
    Endpoints endpoints_;
    const NetworkProbe& probe_;
    StartTestPass start_test_pass_;
    std::function<void()> prepare_test_pass_;
    SharedCookies* cookies_;
    LoadProgress no_progress_;
    LoadProgress& progress_;
    std::stop_token stop_;
    RequestPool location_requests_;
};

}  // namespace quillark
