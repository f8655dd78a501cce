/*
 * Builds the JSON fragments that the JSON printer joins into one object: each region's echo
 * statistics, the latest pass's row counts by outcome, the new state changes, and UTC timestamps.
 * Every function is static and keeps no state. Times go through Milliseconds, which rounds them to
 * the microsecond. A time that needs an answered echo becomes null while none has been received.
 */
#include "cli/history_json.h"

#include <chrono>
#include <cmath>
#include <cstdio>

namespace quillark {

namespace {

// Milliseconds to the microsecond: what was measured, without the noise of
// the division.
double Milliseconds(double ms) {
    // Rounds to three decimals: 12.3456789 ms times 1000 is 12345.6789, which rounds to 12346, and
    // dividing back gives 12.346.
    return std::round(ms * 1000.0) / 1000.0;
}

}  // namespace

nlohmann::ordered_json HistoryJson::Statistics(const RegionSummary& summary) {
    const LatencyStatistics& statistics = summary.statistics;
    // With nothing received, time_or_null writes null for min, avg, max and jitter alike, whatever
    // the stored fields hold.
    const bool answered = statistics.received > 0;
    auto time_or_null = [answered](double ms) {
        return answered ? nlohmann::ordered_json(Milliseconds(ms))
                        : nlohmann::ordered_json(nullptr);
    };
    // The session average is the running sum over the answers: 0.15 s over 3 answers gives 50 ms.
    // The zero branch avoids a division by zero, and its value is never written because
    // time_or_null turns it into null.
    const double avg_ms =
        answered ? summary.rtt_sum_seconds * 1000.0 / static_cast<double>(statistics.received) : 0;
    return {
        {"sent", statistics.sent},
        {"received", statistics.received},
        {"lost", statistics.Lost()},
        {"not_sent", statistics.not_sent},
        {"unresolved", statistics.unresolved},
        {"loss_percent", statistics.LossPercent()},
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
        // An unanswered row with an address counts as unanswered; one without an address counts as
        // unresolved. Rows with any other outcome count in none of the three, so the three may sum
        // to less than regions.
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
                         {"from", printed.change.from},
                         {"to", printed.change.to}});
    }
    return array;
}

std::string HistoryJson::IsoTime(std::chrono::system_clock::time_point time) {
    using namespace std::chrono;
    // The civil calendar of the standard library: defined for every time the
    // clock holds, before 1970 included, with no system call that may fail.
    const auto day = floor<days>(time);
    // floor<days> rounds toward the past, so a time before the epoch still leaves a non-negative
    // time of day. That remainder, cut to milliseconds, splits into hours, minutes, seconds and
    // subseconds.
    const year_month_day date(day);
    const hh_mm_ss clock(floor<milliseconds>(time - day));
    char text[96];
    std::snprintf(
        text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", static_cast<int>(date.year()),
        static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
        static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
        static_cast<int>(clock.seconds().count()), static_cast<int>(clock.subseconds().count()));
    return text;
}

}  // namespace quillark
