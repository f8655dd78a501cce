#pragma once

#include <QByteArray>
#include <QString>
#include <vector>

#include "latency/latency_sample.h"
#include "support/result.h"

namespace quillark {

// A region's samples as CSV, UTF-8 with a byte order mark, with a header
// line: the time in ISO 8601 (UTC, milliseconds), the round-trip time in
// milliseconds (empty for a loss) and the state label, made safe to open in
// a spreadsheet (a label never becomes a formula).
QByteArray SamplesCsv(const std::vector<LatencySample>& samples);

// Writes SamplesCsv to `path` whole or not at all; a failure saying what
// went wrong.
Result<void> WriteSamplesCsv(const QString& path, const std::vector<LatencySample>& samples);

}  // namespace quillark
