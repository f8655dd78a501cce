#include "cli/list_printer.h"

#include <algorithm>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "board/server_list_columns.h"
#include "cli/history_json.h"
#include "platform/terminal_width.h"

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
// shows as U+FFFD; a cell wider than kMaxCellWidth columns ends in "...".
constexpr int kMaxCellWidth = 60;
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

std::string PrintableCell(std::string_view cell) {
    std::string out = WithoutControls(cell);
    if (TerminalWidth(out) <= kMaxCellWidth) {
        return out;
    }
    size_t kept = 0;
    int width = 0;
    while (kept < out.size()) {
        const size_t length =
            std::min(Utf8Length(static_cast<unsigned char>(out[kept])), out.size() - kept);
        const int character_width = TerminalWidth(std::string_view(out).substr(kept, length));
        if (width + character_width > kMaxCellWidth - 3) {
            break;
        }
        width += character_width;
        kept += length;
    }
    out.resize(kept);
    return out + "...";
}

std::string Pad(const std::string& text, int width, ColumnAlignment alignment) {
    std::string padding(static_cast<size_t>(std::max(0, width - TerminalWidth(text))), ' ');
    return alignment == ColumnAlignment::kRight ? padding + text : text + padding;
}

std::string AnsiColour(const std::string& colour) {
    if (colour == "default" || colour.size() != 7) {
        return {};
    }
    unsigned red = 0, green = 0, blue = 0;
    std::sscanf(colour.c_str(), "#%2x%2x%2x", &red, &green, &blue);
    if (red == 0 && green == 0 && blue == 0) {
        return {};  // black is the terminal's own text colour
    }
    return "\x1b[38;2;" + std::to_string(red) + ";" + std::to_string(green) + ";" +
           std::to_string(blue) + "m";
}

}  // namespace

std::vector<PrintedRow> ListPrinter::Rows(const BoardSnapshot& board,
                                          const HistorySnapshot* history) {
    std::vector<PrintedRow> rows;
    rows.reserve(board.regions.size());
    for (const auto& region : board.regions) {
        PrintedRow printed;
        printed.picture = static_cast<int>(PictureOf(*region));
        printed.colour = ColourName(TextColourOf(*region));
        for (int column = 0; column < server_list::kColumnCount; ++column) {
            printed.cells.push_back(CellText(*region, column));
        }
        if (const RegionSummary* summary =
                history != nullptr ? history->Find(region->id) : nullptr) {
            printed.history = *summary;
        }
        rows.push_back(std::move(printed));
    }
    return rows;
}

std::string ListPrinter::Tsv(const std::vector<PrintedRow>& rows) {
    std::string out;
    for (const PrintedRow& row : rows) {
        out += std::to_string(row.picture) + "\t" + row.colour;
        for (const std::string& cell : row.cells) {
            out += "\t" + EscapeTsvCell(cell);
        }
        out += "\n";
    }
    return out;
}

std::string ListPrinter::Json(const std::vector<PrintedRow>& rows) {
    static constexpr const char* kKeys[server_list::kColumnCount] = {
        "name", "region", "host", "address", "latency", "status", "location"};
    nlohmann::json array = nlohmann::json::array();
    for (const PrintedRow& row : rows) {
        nlohmann::json object = {{"picture", row.picture}, {"colour", row.colour}};
        for (size_t column = 0; column < row.cells.size() && column < std::size(kKeys); ++column) {
            object[kKeys[column]] = row.cells[column];
        }
        object["stats"] = HistoryJson::Stats(row.history.statistics);
        object["state_history"] = HistoryJson::StateHistory(row.history.state_changes);
        array.push_back(std::move(object));
    }
    // Cells are UTF-8 as decoded where they entered the board; replace rather than throw
    // regardless.
    return EscapeJsonControls(array.dump(2, ' ', false, nlohmann::json::error_handler_t::replace)) +
           "\n";
}

std::string ListPrinter::Table(const std::vector<PrintedRow>& rows, bool ansi_colours) {
    std::vector<int> widths;
    widths.reserve(std::size(server_list::kColumns));
    for (const ColumnSpec& column : server_list::kColumns) {
        widths.push_back(TerminalWidth(column.title_utf8));
    }
    std::vector<std::vector<std::string>> cells;
    for (const PrintedRow& row : rows) {
        std::vector<std::string> printable;
        for (size_t column = 0; column < row.cells.size(); ++column) {
            printable.push_back(PrintableCell(row.cells[column]));
            widths[column] = std::max(widths[column], TerminalWidth(printable.back()));
        }
        cells.push_back(std::move(printable));
    }
    auto line = [&](const std::vector<std::string>& texts) {
        std::string out;
        for (size_t column = 0; column < texts.size(); ++column) {
            out += (column == 0 ? "" : "  ") +
                   Pad(texts[column], widths[column], server_list::kColumns[column].alignment);
        }
        return out;
    };
    std::vector<std::string> titles;
    titles.reserve(std::size(server_list::kColumns));
    for (const ColumnSpec& column : server_list::kColumns) {
        titles.emplace_back(column.title_utf8);
    }
    std::string out = line(titles) + "\n";
    for (size_t row = 0; row < rows.size(); ++row) {
        std::string colour = ansi_colours ? AnsiColour(rows[row].colour) : std::string();
        out += colour + line(cells[row]) + (colour.empty() ? "" : "\x1b[0m") + "\n";
    }
    return out;
}

std::string ListPrinter::Format(const std::vector<PrintedRow>& rows, HeadlessOptions::Format format,
                                bool ansi_colours) {
    switch (format) {
        case HeadlessOptions::Format::kTsv:
            return Tsv(rows);
        case HeadlessOptions::Format::kJson:
            return Json(rows);
        case HeadlessOptions::Format::kTable:
            break;
    }
    return Table(rows, ansi_colours);
}

}  // namespace quillark
