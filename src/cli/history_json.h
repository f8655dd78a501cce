#pragma once

#include <chrono>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cli/history_snapshot.h"
#include "cli/list_printer.h"

namespace quillark {

// The parts of the JSON output that come from the session history, and the
// pass's own counts. Times are milliseconds to the microsecond.
class HistoryJson {
  public:
    // A region's echoes over the session: {"sent", "received", "lost",
    // "not_sent", "unresolved", "loss_percent", "min_ms", "avg_ms",
    // "max_ms", "jitter_ms"}. The times are null until an echo has been
    // answered, so that no consumer mistakes "never answered" for 0 ms.
    static nlohmann::ordered_json Statistics(const RegionSummary& summary);
    // The latest pass as the rows show it: {"regions", "answered" (an
    // rtt_ms), "unanswered" (an echo went out, no answer), "unresolved" (no
    // address)}.
    static nlohmann::ordered_json PassCounts(const std::vector<PrintedRow>& rows);
    // [{"time": RFC 3339 UTC, "server", "from", "to"}, ...], as given.
    static nlohmann::ordered_json StateChanges(const std::vector<PrintedChange>& changes);
    // "2024-05-01T08:30:05.250Z": UTC, milliseconds.
    static std::string IsoTime(std::chrono::system_clock::time_point time);
};

}  // namespace quillark
