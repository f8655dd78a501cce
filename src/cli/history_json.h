#pragma once

#include <chrono>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cli/history_snapshot.h"
#include "history/latency_statistics.h"

namespace quillark {

// A region's history as the JSON output writes it next to the row's cells.
class HistoryJson {
  public:
    // {"sent", "received", "loss" (percent), "last_ms", "min_ms", "avg_ms",
    // "max_ms", "jitter_ms"}. last_ms is null when the last echo got no answer;
    // the other times are null until an echo has been answered, so that no
    // consumer mistakes "never answered" for 0 ms.
    static nlohmann::json Stats(const LatencyStatistics& statistics);
    // [{"time": ISO-8601 UTC, "from": label, "to": label}, ...], oldest first.
    static nlohmann::json StateHistory(const std::vector<LabelChange>& changes);
    // "2024-05-01T08:30:05.250Z": UTC, milliseconds.
    static std::string IsoTime(std::chrono::system_clock::time_point time);
};

}  // namespace quillark
