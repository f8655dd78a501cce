/*
 * Formats a region's statistics and state labels as display text, with a dash for every value no
 * answer has given yet. Min, average and max need one answer, jitter needs two, and the last time
 * shows whenever last_ms is set, even without an answer counted.
 */
#include "app/history_text.h"

#include <QStringList>

namespace quillark {
namespace {

const QString kDash = QString::fromUtf8("—");

QString OneDecimal(double value) {
    return QString::number(value, 'f', 1);
}

// A value with its unit; a dash (no value) stands alone.
QString WithUnit(const QString& value) {
    // Comparing with kDash keeps a missing value a lone dash instead of "— ms".
    return value == kDash ? value : value + QStringLiteral(" ms");
}

}  // namespace

QString LatencyStatisticsText(const LatencyStatistics& statistics) {
    const bool answered = statistics.received > 0;
    const QString last = statistics.last_ms ? QString::number(*statistics.last_ms) : kDash;
    const QString min = answered ? QString::number(statistics.min_ms) : kDash;
    const QString avg = answered ? OneDecimal(statistics.avg_ms) : kDash;
    const QString max = answered ? QString::number(statistics.max_ms) : kDash;
    // Jitter compares consecutive answers: one answer has none.
    const QString jitter = statistics.received > 1 ? OneDecimal(statistics.jitter_ms) : kDash;
    const QString times = QStringList{last, min, avg, max}.join('/');
    // The ms unit follows the four times only when at least one is a number; with no answer and no
    // last time the line reads —/—/—/— alone.
    return QString::fromUtf8("已发送 %1  已收到 %2  丢包 %3%\n最近/最小/平均/最大 %4\n抖动 %5")
        .arg(statistics.sent)
        .arg(statistics.received)
        .arg(OneDecimal(statistics.LossPercent()),
             answered || statistics.last_ms ? times + QStringLiteral(" ms") : times,
             WithUnit(jitter));
}

QString StateLabelText(const std::string& label) {
    return label.empty() ? kDash : QString::fromStdString(label);
}

}  // namespace quillark
