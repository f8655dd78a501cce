/*
 * Builds tab-separated text from regions: a header line of field names, then one line per region,
 * with tabs and line breaks inside cells turned into spaces.
 */
#include "app/server_list_text.h"

#include <QStringList>

#include "cli/region_fields.h"

namespace quillark {
namespace {

// Replacing these three characters keeps each cell in its column and each region on one line.
QString Cell(const std::string& utf8) {
    QString text = QString::fromStdString(utf8);
    for (QChar& c : text) {
        if (c == '\t' || c == '\n' || c == '\r') {
            c = ' ';
        }
    }
    return text;
}

}  // namespace

QString ServerListText::Tsv(const std::vector<const Region*>& regions) {
    QStringList names;
    for (const std::string_view name : RegionFields::kNames) {
        // The name views carry their own length, so the conversion is given it explicitly.
        names << QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
    }
    QString text = names.join('\t') + '\n';
    for (const Region* region : regions) {
        const RegionFields fields = RegionFields::Of(*region);
        // A missing address or latency leaves an empty cell, and its tabs still hold the columns
        // in place.
        const QStringList cells = {
            Cell(fields.server),
            Cell(fields.region),
            Cell(fields.host),
            Cell(fields.address.value_or("")),
            fields.rtt_ms ? Cell(RegionFields::FormatMilliseconds(*fields.rtt_ms)) : QString(),
            Cell(fields.state),
            Cell(fields.location)};
        text += cells.join('\t') + '\n';
    }
    return text;
}

}  // namespace quillark
