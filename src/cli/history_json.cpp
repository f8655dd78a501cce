#include "cli/history_json.h"

#include <cmath>
#include <cstdio>
#include <ctime>

namespace quillark {

namespace {

// Milliseconds to the microsecond: what was measured, without the noise of
// the division.
double Milliseconds(double ms) {
    return std::round(ms * 1000.0) / 1000.0;
}

}  // namespace

nlohmann::ordered_json HistoryJson::Statistics(const RegionSummary& summary) {
    const LatencyStatistics& statistics = summary.statistics;
    const bool answered = statistics.received > 0;
    auto time_or_null = [answered](double ms) {
        return answered ? nlohmann::ordered_json(Milliseconds(ms))
                        : nlohmann::ordered_json(nullptr);
    };
    const double avg_ms =
        answered ? summary.rtt_sum_seconds * 1000.0 / static_cast<double>(statistics.received) : 0;
    return {
        {"sent", statistics.sent},
        {"received", statistics.received},
        {"lost", statistics.Lost()},
        {"not_sent", statistics.not_sent},
        {"unresolved", statistics.unresolved},
        // Nothing sent, nothing lost: unknown rather than none.
        {"loss_percent", statistics.sent > 0 ? nlohmann::ordered_json(statistics.LossPercent())
                                             : nlohmann::ordered_json(nullptr)},
        {"min_ms", time_or_null(static_cast<double>(statistics.min_us) / 1000.0)},
        {"avg_ms", time_or_null(avg_ms)},
        {"max_ms", time_or_null(static_cast<double>(statistics.max_us) / 1000.0)},
        {"jitter_ms", time_or_null(statistics.jitter_ms)},
    };
}

nlohmann::ordered_json HistoryJson::PassCounts(const std::vector<PrintedRow>& rows) {
    int answered = 0, unanswered = 0, unresolved = 0;
    for (const PrintedRow& row : rows) {
        answered += row.outcome == LatencyState::kAnswered ? 1 : 0;
        if (row.outcome == LatencyState::kNoAnswer) {
            (row.fields.address ? unanswered : unresolved) += 1;
        }
    }
    return {{"regions", rows.size()},
            {"answered", answered},
            {"unanswered", unanswered},
            {"unresolved", unresolved}};
}

nlohmann::ordered_json HistoryJson::StateChanges(const std::vector<PrintedChange>& changes) {
    nlohmann::ordered_json array = nlohmann::ordered_json::array();
    for (const PrintedChange& printed : changes) {
        array.push_back({{"time", IsoTime(printed.change.time)},
                         {"server", printed.server},
                         {"kind", printed.change.kind},
                         {"from", printed.change.from},
                         {"to", printed.change.to}});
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
