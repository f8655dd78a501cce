#pragma once

#include <QString>
#include <string>

#include "history/latency_statistics.h"

namespace quillark {

// A region's session statistics in three lines, as the latency cell's
// tooltip and the history window show them; a dash stands for a value no
// answer has given yet.
QString LatencyStatisticsText(const LatencyStatistics& statistics);

// A state label as shown; a dash for none.
QString StateLabelText(const std::string& label);

}  // namespace quillark
