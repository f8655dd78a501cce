#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "board/region_board.h"
#include "cli/history_snapshot.h"
#include "history/session_history.h"

namespace quillark {

// One region as the metrics name it (labels in UTF-8) with its summary.
struct MetricsRegion {
    std::string server;  // column 0, the display name
    std::string region;  // column 1, the publisher's region name
    std::string host;    // column 2
    RegionSummary summary;
    std::string probe = "icmp";  // how it is measured: icmp or tcp
};

// The regions' metrics in the Prometheus text exposition format, version
// 0.0.4: every family with # HELP and # TYPE, one series per region.
class MetricsExposition {
  public:
    static constexpr std::string_view kContentType = "text/plain; version=0.0.4; charset=utf-8";

    // The snapshot's regions in its order, each once its first echo has ended.
    // A row whose three labels repeat an earlier row's is left out: two series
    // with the same labels make the whole scrape invalid.
    // `probe` ("icmp" or "tcp") labels every region's series.
    static std::vector<MetricsRegion> Collect(const BoardSnapshot& board,
                                              const HistorySnapshot& history,
                                              std::string_view probe = "icmp");

    static std::string Render(const std::vector<MetricsRegion>& regions, std::uint64_t passes);

    // A label value as the format writes it between its quotes: backslash,
    // double quote and line feed escaped; every other control character (C0,
    // DEL, C1), U+2028, U+2029 and each byte of invalid UTF-8 replaced by
    // U+FFFD, so that no value can end or break its line.
    static std::string EscapeLabelValue(std::string_view value);
    // A sample value: shortest round-trip decimal, "NaN", "+Inf" or "-Inf".
    static std::string FormatValue(double value);
};

}  // namespace quillark
