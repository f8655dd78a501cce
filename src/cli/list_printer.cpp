#include "cli/list_printer.h"

#include <algorithm>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "board/server_list_columns.h"
#include "cli/history_json.h"
#include "platform/sys/terminal_width.h"

namespace quillark {
namespace {

std::string ColourName(const std::optional<Colour>& colour) {
    return colour ? colour->HexName() : "default";
}

// Bytes a terminal would act on: C0 controls, DEL, and the two-byte UTF-8 form
// of a C1 control (U+0080..U+009F). The length of the control at `i`, or 0.
size_t ControlLength(std::string_view text, size_t i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x20 || byte == 0x7F) {
        return 1;
    }
    if (byte == 0xC2 && i + 1 < text.size()) {
        const auto next = static_cast<unsigned char>(text[i + 1]);
        if (next >= 0x80 && next <= 0x9F) {
            return 2;
        }
    }
    return 0;
}

std::string HexEscape(std::string_view bytes) {
    std::string out;
    for (char c : bytes) {
        char escape[5];
        std::snprintf(escape, sizeof escape, "\\x%02x", static_cast<unsigned char>(c));
        out += escape;
    }
    return out;
}

// Tab, LF, CR and backslash keep their short escapes; every other control is
// written \xHH per byte, so no cell can move the cursor or retitle the terminal.
std::string EscapeTsvCell(std::string_view cell) {
    std::string out;
    out.reserve(cell.size());
    for (size_t i = 0; i < cell.size();) {
        const char c = cell[i];
        const size_t control = ControlLength(cell, i);
        if (c == '\t') {
            out += "\\t";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\\') {
            out += "\\\\";
        } else if (control != 0) {
            out += HexEscape(cell.substr(i, control));
            i += control;
            continue;
        } else {
            out += c;
        }
        ++i;
    }
    return out;
}

// The JSON writer leaves DEL and C1 controls raw inside strings (valid JSON,
// but a terminal acts on them); write them as \u escapes. Outside strings JSON
// text is ASCII without controls, so every match lies inside a string.
std::string EscapeJsonControls(const std::string& json) {
    std::string out;
    out.reserve(json.size());
    for (size_t i = 0; i < json.size();) {
        const size_t control = ControlLength(json, i);
        if (control == 0 || json[i] == '\n') {
            out += json[i++];
            continue;
        }
        const unsigned code = control == 1 ? static_cast<unsigned char>(json[i])
                                           : static_cast<unsigned char>(json[i + 1]);
        char escape[7];
        std::snprintf(escape, sizeof escape, "\\u%04x", code);
        out += escape;
        i += control;
    }
    return out;
}

// A table cell: controls would break the lines or drive the terminal, so each
// shows as U+FFFD; a cell wider than its column ends in "...".
constexpr int kMaxCellWidth = 60;
constexpr int kMinCutWidth = 8;
constexpr int kMinLocationWidth = 12;
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

size_t Utf8Length(unsigned char lead) {
    if (lead >= 0xF0) {
        return 4;
    }
    if (lead >= 0xE0) {
        return 3;
    }
    return lead >= 0xC0 ? 2 : 1;
}

std::string WithoutControls(std::string_view cell) {
    std::string out;
    out.reserve(cell.size());
    for (size_t i = 0; i < cell.size();) {
        const size_t control = ControlLength(cell, i);
        if (control != 0) {
            out += kReplacement;
            i += control;
        } else {
            out += cell[i++];
        }
    }
    return out;
}

// `text` cut to `width` columns, ending in "..." when it was cut.
std::string Cut(std::string text, int width) {
    if (TerminalWidth(text) <= width) {
        return text;
    }
    size_t kept = 0;
    int kept_width = 0;
    while (kept < text.size()) {
        const size_t length =
            std::min(Utf8Length(static_cast<unsigned char>(text[kept])), text.size() - kept);
        const int character_width = TerminalWidth(std::string_view(text).substr(kept, length));
        if (kept_width + character_width > width - 3) {
            break;
        }
        kept_width += character_width;
        kept += length;
    }
    text.resize(kept);
    return text + "...";
}

std::string Pad(const std::string& text, int width, ColumnAlignment alignment) {
    std::string padding(static_cast<size_t>(std::max(0, width - TerminalWidth(text))), ' ');
    return alignment == ColumnAlignment::kRight ? padding + text : text + padding;
}

// The fields' texts in RegionFields::kNames order; an unresolved address and
// an unmeasured rtt_ms empty.
std::vector<std::string> FieldTexts(const RegionFields& fields) {
    return {fields.server,
            fields.region,
            fields.host,
            fields.address.value_or(""),
            fields.rtt_ms ? RegionFields::FormatMilliseconds(*fields.rtt_ms) : "",
            fields.state,
            fields.location};
}

constexpr size_t kServer = 0, kRegion = 1, kHost = 2, kRtt = 4, kLocation = 6;

template <typename Value>
nlohmann::ordered_json ValueOrNull(const std::optional<Value>& value) {
    return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json();
}

// A state or location not received yet (a pass cut short) is as unknown as
// an unresolved address.
nlohmann::ordered_json TextOrNull(const std::string& text) {
    return text.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(text);
}

// The table's rtt_ms: always three decimals (the microsecond), so that the
// right-aligned points stand in one column.
std::string TableMilliseconds(double rtt_ms) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", rtt_ms);
    return text;
}

// The table's column widths for `cells` within `columns` (0: any): the
// location's column 0 when it is left out.
std::vector<int> FitWidths(const std::vector<std::vector<std::string>>& cells, int columns) {
    std::vector<int> widths;
    widths.reserve(RegionFields::kNames.size());
    for (const std::string_view name : RegionFields::kNames) {
        widths.push_back(TerminalWidth(name));
    }
    for (const std::vector<std::string>& row : cells) {
        for (size_t column = 0; column < row.size(); ++column) {
            widths[column] =
                std::max(widths[column], std::min(TerminalWidth(row[column]), kMaxCellWidth));
        }
    }
    const auto total = [&] {
        int sum = 0, shown = 0;
        for (const int width : widths) {
            sum += width;
            shown += width > 0 ? 1 : 0;
        }
        return sum + 2 * std::max(0, shown - 1);
    };
    if (columns <= 0 || total() <= columns) {
        return widths;
    }
    // The location goes first: cut, then left out when even a short one
    // leaves no room.
    widths[kLocation] = std::max(kMinLocationWidth, widths[kLocation] - (total() - columns));
    if (total() > columns) {
        widths[kLocation] = 0;
    }
    while (total() > columns) {
        size_t widest = kServer;
        for (const size_t column : {kRegion, kHost}) {
            widest = widths[column] > widths[widest] ? column : widest;
        }
        if (widths[widest] <= kMinCutWidth) {
            break;  // a terminal this narrow wraps the lines
        }
        --widths[widest];
    }
    return widths;
}

}  // namespace

std::vector<PrintedRow> ListPrinter::Rows(const BoardSnapshot& board,
                                          const HistorySnapshot* history) {
    std::vector<PrintedRow> rows;
    rows.reserve(board.regions.size());
    for (const auto& region : board.regions) {
        PrintedRow printed;
        printed.fields = RegionFields::Of(*region);
        printed.outcome = region->outcome;
        printed.colour = ColourName(TextColourOf(*region));
        if (history != nullptr) {
            if (const RegionSummary* summary = history->Find(region->id)) {
                printed.history = *summary;
            }
        }
        rows.push_back(std::move(printed));
    }
    return rows;
}

std::string ListPrinter::TsvHeader() {
    std::string out;
    for (const std::string_view name : RegionFields::kNames) {
        out.append(name).append("\t");
    }
    return out + "pass\n";
}

std::string ListPrinter::TsvRows(const std::vector<PrintedRow>& rows, std::uint64_t pass) {
    const std::string pass_field = "\t" + std::to_string(pass) + "\n";
    std::string out;
    for (const PrintedRow& row : rows) {
        const std::vector<std::string> texts = FieldTexts(row.fields);
        for (size_t i = 0; i < texts.size(); ++i) {
            out += (i == 0 ? "" : "\t") + EscapeTsvCell(texts[i]);
        }
        out += pass_field;
    }
    return out;
}

std::string ListPrinter::Json(const PrintedPass& pass) {
    nlohmann::ordered_json regions = nlohmann::ordered_json::array();
    for (const PrintedRow& row : pass.rows) {
        const RegionFields& fields = row.fields;
        regions.push_back({
            {"server", fields.server},
            {"region", fields.region},
            {"host", fields.host},
            {"address", ValueOrNull(fields.address)},
            {"rtt_ms", ValueOrNull(fields.rtt_ms)},
            {"state", TextOrNull(fields.state)},
            {"location", TextOrNull(fields.location)},
            {"statistics", HistoryJson::Statistics(row.history)},
        });
    }
    const nlohmann::ordered_json object = {
        {"time", HistoryJson::IsoTime(pass.time)},
        {"pass", pass.pass},
        {"regions", std::move(regions)},
        {"statistics", HistoryJson::PassCounts(pass.rows)},
        {"state_changes", HistoryJson::StateChanges(pass.state_changes)},
    };
    // Cells are UTF-8 as decoded where they entered the board; replace rather
    // than throw regardless.
    return EscapeJsonControls(
               object.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace)) +
           "\n";
}

std::string ListPrinter::Table(const std::vector<PrintedRow>& rows, const TableStyle& style) {
    std::vector<std::vector<std::string>> cells;
    cells.reserve(rows.size());
    for (const PrintedRow& row : rows) {
        std::vector<std::string> texts = FieldTexts(row.fields);
        if (row.fields.rtt_ms) {
            texts[kRtt] = TableMilliseconds(*row.fields.rtt_ms);
        } else if (row.outcome == LatencyState::kNoAnswer) {
            texts[kRtt] = "-";
        }
        for (std::string& text : texts) {
            text = WithoutControls(text);
        }
        cells.push_back(std::move(texts));
    }
    const std::vector<int> widths = FitWidths(cells, style.columns);
    auto line = [&](const std::vector<std::string>& texts) {
        std::string out;
        for (size_t column = 0; column < texts.size(); ++column) {
            if (widths[column] == 0) {
                continue;
            }
            const ColumnAlignment alignment =
                column == kRtt ? ColumnAlignment::kRight : ColumnAlignment::kLeft;
            out += (out.empty() ? "" : "  ") +
                   Pad(Cut(texts[column], widths[column]), widths[column], alignment);
        }
        // The last column's padding is only trailing blanks.
        while (!out.empty() && out.back() == ' ') {
            out.pop_back();
        }
        return out;
    };
    std::string out =
        line(std::vector<std::string>(RegionFields::kNames.begin(), RegionFields::kNames.end())) +
        "\n";
    for (size_t row = 0; row < rows.size(); ++row) {
        const std::string colour = TerminalColour::Escape(rows[row].colour, style.colours);
        out += colour + line(cells[row]) + (colour.empty() ? "" : TerminalColour::kReset) + "\n";
    }
    return out;
}

}  // namespace quillark
