#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "board/region_board.h"
#include "cli/history_snapshot.h"
#include "cli/list_printer.h"

namespace quillark {

// Remembers, per region, how many of its changes have been printed, so that
// each printed pass carries only the changes new since the one before. A
// count, not a time: a lost echo's change is stamped with its send time,
// earlier than changes seen before it.
class StateChangeCursor {
  public:
    // The changes of `history` (taken with its state changes) not printed
    // before, oldest first, each named by its region's server name in
    // `board`; from now on they count as printed.
    std::vector<PrintedChange> TakeNew(const BoardSnapshot& board, const HistorySnapshot& history);

  private:
    std::map<RowId, std::uint64_t> printed_;
};

}  // namespace quillark
