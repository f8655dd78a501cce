#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "board/region_board.h"
#include "catalogue/endpoints.h"
#include "catalogue/load_progress.h"
#include "http/shared_cookies.h"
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
// for the last answer.
class ServerListLoader {
  public:
    // Requests and name look-ups running at once.
    static constexpr int kMaxInFlight = 16;
    // How long the catalogue download may take, and how large it may be:
    // room for some 50,000 regions.
    static constexpr HttpLimits kCatalogueLimits{10000, 15000, 1, std::size_t{16} << 20};

    // `prepare_test_pass` (optional) runs on a thread of its own while the
    // hosts are located; it has ended before `start_test_pass` runs. The
    // requests share `cookies` (optional), which must outlive the loader.
    ServerListLoader(RegionBoard& board, Endpoints endpoints, const NetworkProbe& probe,
                     std::function<void()> start_test_pass, LoadProgress* progress = nullptr,
                     std::function<void()> prepare_test_pass = {}, SharedCookies* cookies = nullptr)
        : board_(board),
          endpoints_(std::move(endpoints)),
          probe_(probe),
          start_test_pass_(std::move(start_test_pass)),
          prepare_test_pass_(std::move(prepare_test_pass)),
          cookies_(cookies),
          progress_(progress != nullptr ? *progress : no_progress_) {}

    // Empties the board and fills it again. False, with the board left empty,
    // no pass started and the reason given to the progress, when the
    // catalogue could not be read.
    bool LoadServerList();

    // The short name shown in the first column (GBK, as the catalogue is): the
    // first four bytes of the old name (two characters), the last two digits
    // of the number its rest spells in Chinese numerals, then "区 ".
    static std::string DisplayName(std::string_view old_name);

    // "无法下载服务器列表: REASON (URL)" for a download that failed; the
    // reason of a download that completed but held no region is an
    // unrecognised body.
    static std::string DescribeCatalogueFailure(const HttpFetchResult& result, std::string_view url,
                                                const HttpLimits& limits);

  private:
    // The catalogue's regions (decoded to UTF-8), or nothing with the reason
    // given to the progress.
    std::optional<std::vector<RegionBoard::Entry>> DownloadCatalogue();
    void LocateHostsWhilePreparingThePass(const std::vector<RegionBoard::Entry>& entries,
                                          const std::vector<RowId>& rows);
    void LocateHosts(const std::vector<RegionBoard::Entry>& entries,
                     const std::vector<RowId>& rows);

    RegionBoard& board_;
    Endpoints endpoints_;
    const NetworkProbe& probe_;
    std::function<void()> start_test_pass_;
    std::function<void()> prepare_test_pass_;
    SharedCookies* cookies_;
    LoadProgress no_progress_;
    LoadProgress& progress_;
};

}  // namespace quillark
