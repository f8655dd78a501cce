#include "app/history_csv.h"

#include <QDateTime>
#include <QSaveFile>
#include <chrono>

namespace quillark {
namespace {

// A label comes from the status service, so it may be anything. A cell that
// a spreadsheet would take for a formula (=, +, -, @, or a tab or CR before
// one) gets a leading apostrophe, which makes it text; a cell that could
// break the row is quoted.
QByteArray CsvField(const std::string& text) {
    QByteArray field = QByteArray::fromStdString(text);
    if (!field.isEmpty() && QByteArray("=+-@\t\r").contains(field.front())) {
        field.prepend('\'');
    }
    if (field.contains(',') || field.contains('"') || field.contains('\n') ||
        field.contains('\r')) {
        field.replace("\"", "\"\"");
        field = '"' + field + '"';
    }
    return field;
}

QByteArray IsoTime(std::chrono::system_clock::time_point time) {
    const qint64 ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODateWithMs).toUtf8();
}

}  // namespace

QByteArray SamplesCsv(const std::vector<LatencySample>& samples) {
    // The byte order mark tells a spreadsheet the text is UTF-8.
    QByteArray csv = "\xEF\xBB\xBFtime,rtt_ms,state\n";
    for (const LatencySample& sample : samples) {
        csv += IsoTime(sample.time);
        csv += ',';
        if (sample.Answered()) {
            csv += QByteArray::number(sample.rtt_ms);
        }
        csv += ',';
        csv += CsvField(sample.state);
        csv += '\n';
    }
    return csv;
}

Result<void> WriteSamplesCsv(const QString& path, const std::vector<LatencySample>& samples) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return Fail(file.errorString().toStdString());
    }
    const QByteArray csv = SamplesCsv(samples);
    if (file.write(csv) != csv.size() || !file.commit()) {
        return Fail(file.errorString().toStdString());
    }
    return {};
}

}  // namespace quillark
