#pragma once

#include <chrono>
#include <map>
#include <vector>

#include "board/region_board.h"
#include "cli/history_snapshot.h"
#include "cli/list_printer.h"

namespace quillark {

// Remembers, per region, up to when its state changes have been printed, so
// that each printed pass carries only the changes new since the one before.
class StateChangeCursor {
  public:
    // The changes of `history` (taken with its state changes) later than any
    // printed before, oldest first, each named by its region's server name in
    // `board`; from now on they count as printed.
    std::vector<PrintedChange> TakeNew(const BoardSnapshot& board, const HistorySnapshot& history);

  private:
    std::map<RowId, std::chrono::system_clock::time_point> printed_up_to_;
};

}  // namespace quillark
