#pragma once

#include <string>
#include <vector>

#include "board/region_board.h"
#include "cli/headless_options.h"
#include "cli/history_snapshot.h"

namespace quillark {

// One row of the server list as the headless front end prints it, in UTF-8.
struct PrintedRow {
    int picture = -1;
    std::string colour;  // "#RRGGBB", or "default" for the list's own colour
    std::vector<std::string> cells;
    // The region's echoes and state changes so far (all zero before its first
    // echo has ended); only the JSON shows them.
    RegionSummary history;
};

// Prints one snapshot of the region board (cells, state pictures and row
// colours) as an aligned table, as TSV or as JSON.
class ListPrinter {
  public:
    // The snapshot's regions in its order, each with its summary from
    // `history` when one is given.
    static std::vector<PrintedRow> Rows(const BoardSnapshot& board,
                                        const HistorySnapshot* history = nullptr);

    // TSV: picture, colour and the seven cells, tab-separated, one line per
    // row; tab, CR, LF and backslash in a cell are written \t \r \n \\, every
    // other control (C0, DEL, and C1 as its two UTF-8 bytes) \xHH per byte.
    static std::string Tsv(const std::vector<PrintedRow>& rows);
    // JSON: an object per row with the cells by column name, "stats" and
    // "state_history" (see HistoryJson); DEL and C1 controls written as \u
    // escapes as well.
    static std::string Json(const std::vector<PrintedRow>& rows);
    // Columns padded to their widest cell (CJK characters take two columns),
    // a cell cut to 60 columns ending in "..."; controls show as U+FFFD. With
    // `ansi_colours`, each row in its own text colour.
    static std::string Table(const std::vector<PrintedRow>& rows, bool ansi_colours);

    static std::string Format(const std::vector<PrintedRow>& rows, HeadlessOptions::Format format,
                              bool ansi_colours);
};

}  // namespace quillark
