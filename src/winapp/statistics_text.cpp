/*
 * Formats a region's latency statistics as the tooltip's three lines: counts and loss,
 * last/min/avg/max times, and jitter, with a dash for each value no answer has given yet.
 */
#include "winapp/statistics_text.h"

#include <cstdio>

namespace quillark {
namespace {

const std::string kDash = "—";

std::string OneDecimal(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

}  // namespace

std::string LatencyStatisticsText(const LatencyStatistics& statistics) {
    const bool answered = statistics.received > 0;
    // The last time depends only on last_ms, not on the answer count, so the unit is added when
    // either is present; three sends with no answers and no last time give four dashes without "
    // ms".
    const std::string last = statistics.last_ms ? std::to_string(*statistics.last_ms) : kDash;
    const std::string min = answered ? std::to_string(statistics.min_ms) : kDash;
    const std::string avg = answered ? OneDecimal(statistics.avg_ms) : kDash;
    const std::string max = answered ? std::to_string(statistics.max_ms) : kDash;
    // Jitter compares consecutive answers: one answer has none.
    const std::string jitter =
        statistics.received > 1 ? OneDecimal(statistics.jitter_ms) + " ms" : kDash;
    std::string times = last + "/" + min + "/" + avg + "/" + max;
    if (answered || statistics.last_ms) {
        times += " ms";
    }
    return "已发送 " + std::to_string(statistics.sent) + "  已收到 " +
           std::to_string(statistics.received) + "  丢包 " + OneDecimal(statistics.LossPercent()) +
           "%\n最近/最小/平均/最大 " + times + "\n抖动 " + jitter;
}

}  // namespace quillark
