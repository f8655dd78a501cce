#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "board/region_board.h"
#include "cli/headless_options.h"
#include "cli/history_snapshot.h"
#include "cli/region_fields.h"
#include "cli/terminal_colour.h"

namespace quillark {

// One row of the server list as the headless front end prints it.
struct PrintedRow {
    RegionFields fields;
    LatencyState outcome = LatencyState::kNotMeasured;
    std::string colour;  // "#RRGGBB", or "default" for the list's own colour
    // The region's echoes so far (all zero before its first echo has ended);
    // only the JSON shows them.
    RegionSummary history;
};

// A change of a region's advertised state, for the JSON output.
struct PrintedChange {
    std::string server;
    LabelChange change;
};

// One pass as the JSON output prints it.
struct PrintedPass {
    std::chrono::system_clock::time_point time;
    std::uint64_t pass = 0;
    std::vector<PrintedRow> rows;
    std::vector<PrintedChange> state_changes;  // those new since the pass printed before
};

// How the table may look where it is printed.
struct TableStyle {
    int columns = 0;  // the width to fit in; 0: any
    ColourDepth colours = ColourDepth::kNone;
};

// Prints a snapshot of the region board as an aligned table, as TSV or as
// JSON, every one with the same field names (RegionFields::kNames).
class ListPrinter {
  public:
    // The snapshot's regions in its order, each with its summary from
    // `history` when one is given.
    static std::vector<PrintedRow> Rows(const BoardSnapshot& board,
                                        const HistorySnapshot* history = nullptr);

    // The TSV header line: the field names, then "pass", tab-separated.
    static std::string TsvHeader();
    // One line per row, the fields in the header's order, the last the number
    // of the pass the rows show, so that the lines of repeated passes can be
    // told apart: an unresolved address and an unanswered rtt_ms empty. Tab,
    // CR, LF and backslash in a field are written \t \r \n \\, every other
    // control (C0, DEL, and C1 as its two UTF-8 bytes) \xHH per byte.
    static std::string TsvRows(const std::vector<PrintedRow>& rows, std::uint64_t pass);
    // One JSON object on one line (ending in a line feed):
    //   {"time": RFC 3339 UTC, "pass": N, "regions": [{the fields...,
    //    "statistics": {...}}], "statistics": {the pass's counts},
    //    "state_changes": [{"time", "server", "from", "to"}]}
    // with every value not known yet null (an unresolved address, an
    // unanswered rtt_ms, a state or location not received); DEL and C1
    // controls written as \u escapes as well.
    static std::string Json(const PrintedPass& pass);
    // A header line of field names, then a line per row: text left-aligned,
    // rtt_ms right-aligned with three decimals, so that the points line up,
    // CJK characters two columns wide, controls shown as
    // U+FFFD, a cell wider than 60 columns cut to end in "...". When the lines
    // would be wider than `style.columns`, the location is cut (to 12
    // columns at the least) or else left out, then the widest of server,
    // region and host are cut (to 8 columns at the least). With `style.colours`, each row in its
    // state's colour as near as the depth allows.
    static std::string Table(const std::vector<PrintedRow>& rows, const TableStyle& style = {});
};

}  // namespace quillark
