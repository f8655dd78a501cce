#include "cli/history_json.h"

#include <cstdio>
#include <ctime>

namespace quillark {

nlohmann::json HistoryJson::Stats(const LatencyStatistics& statistics) {
    const bool answered = statistics.received > 0;
    auto time_or_null = [answered](auto value) {
        return answered ? nlohmann::json(value) : nlohmann::json(nullptr);
    };
    return {
        {"sent", statistics.sent},
        {"received", statistics.received},
        {"loss", statistics.LossPercent()},
        {"last_ms",
         statistics.last_ms ? nlohmann::json(*statistics.last_ms) : nlohmann::json(nullptr)},
        {"last_us",
         statistics.last_us ? nlohmann::json(*statistics.last_us) : nlohmann::json(nullptr)},
        {"min_ms", time_or_null(statistics.min_ms)},
        {"avg_ms", time_or_null(statistics.avg_ms)},
        {"max_ms", time_or_null(statistics.max_ms)},
        {"jitter_ms", time_or_null(statistics.jitter_ms)},
    };
}

nlohmann::json HistoryJson::StateHistory(const std::vector<LabelChange>& changes) {
    nlohmann::json array = nlohmann::json::array();
    for (const LabelChange& change : changes) {
        array.push_back({{"time", IsoTime(change.time)}, {"from", change.from}, {"to", change.to}});
    }
    return array;
}

std::string HistoryJson::IsoTime(std::chrono::system_clock::time_point time) {
    using namespace std::chrono;
    // floor, not a cast: a time before 1970 keeps its milliseconds positive.
    const auto ms = floor<milliseconds>(time).time_since_epoch().count();
    const auto seconds = floor<std::chrono::seconds>(time).time_since_epoch().count();
    const auto clock_seconds = static_cast<std::time_t>(seconds);
    std::tm utc{};
    gmtime_r(&clock_seconds, &utc);
    char text[96];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900,
                  utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                  static_cast<int>(ms - seconds * 1000));
    return text;
}

}  // namespace quillark
