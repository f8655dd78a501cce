#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "board/region_board.h"
#include "catalogue/source_health.h"
#include "cli/history_snapshot.h"
#include "history/session_history.h"

namespace quillark {

struct ProgramStatus;

// One region as the metrics name it (labels in UTF-8) with its summary.
struct MetricsRegion {
    std::string server;  // the display name without its padding
    std::string region;  // the publisher's region name
    std::string host;
    RegionSummary summary;
    std::string probe = "icmp";  // how it is measured: icmp or tcp
};

// What the page says of the program as a whole.
struct MetricsProgram {
    std::uint64_t passes = 0;
    std::optional<std::chrono::system_clock::time_point> last_pass_ended;
    SourceHealth catalogue;
    SourceHealth status;
    SourceHealth location;
    std::string version;

    // The passes and the time the last one ended from `history`, the
    // sources' health from `status`, this build's version.
    static MetricsProgram Of(const HistorySnapshot& history, const ProgramStatus& status);
};

// The regions' metrics in the Prometheus text exposition format, version
// 0.0.4: every family with # HELP and # TYPE, one series per region.
class MetricsExposition {
  public:
    static constexpr std::string_view kContentType = "text/plain; version=0.0.4; charset=utf-8";

    // The snapshot's regions in its order, each once its first echo has ended.
    // `probe` ("icmp" or "tcp") labels every region's series.
    static std::vector<MetricsRegion> Collect(const BoardSnapshot& board,
                                              const HistorySnapshot& history,
                                              std::string_view probe = "icmp");

    // Every region gets series of its own: a region whose labels, once
    // escaped, are those of an earlier one (a row listed twice, or names that
    // differ only in characters the escaping replaces) has " #2", " #3"... put
    // after its server name, the first that is free, so that no two series
    // share their labels (which makes a scraper reject the whole page) and each
    // keeps its name from scrape to scrape.
    static std::string Render(const std::vector<MetricsRegion>& regions,
                              const MetricsProgram& program);

    // A label value as the format writes it between its quotes: backslash,
    // double quote and line feed escaped; every other control character (C0,
    // DEL, C1), U+2028, U+2029 and each byte of invalid UTF-8 replaced by
    // U+FFFD, so that no value can end or break its line.
    static std::string EscapeLabelValue(std::string_view value);
    // A sample value: shortest round-trip decimal, "NaN", "+Inf" or "-Inf".
    static std::string FormatValue(double value);
};

}  // namespace quillark
