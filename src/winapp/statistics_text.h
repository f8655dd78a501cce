#pragma once

#include <string>

#include "history/latency_statistics.h"

namespace quillark {

// A region's session statistics in three lines (UTF-8), as the latency
// tooltip shows them; a dash stands for a value no answer has given yet.
std::string LatencyStatisticsText(const LatencyStatistics& statistics);

}  // namespace quillark
