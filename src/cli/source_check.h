#pragma once

#include <string>
#include <vector>

#include "board/region_board.h"
#include "catalogue/endpoints.h"
#include "catalogue/status_tables.h"
#include "program/program_status.h"

namespace quillark {

// After a finished pass, whether a source gave nothing usable: the status or
// location service when a request to it failed (the program's status names
// those, with the reason), the status service when a table every state needs
// is empty although it answered or when its tables name no region of the
// catalogue (every state unknown), the location service when every lookup came
// back without a location, the echoes when no region answered. A region or
// two without an answer, a region the status service does not know, is not a
// failed source.
class SourceCheck {
  public:
    // A report on the sources, not a failure of the check itself.
    struct Findings {
        bool failed = false;
        // The failures the program's status does not already name (UTF-8,
        // naming the address used and what to do).
        std::vector<std::string> unreported;
    };

    static Findings Check(const BoardSnapshot& board, const ProgramStatus& status,
                          const StatusTables& tables, const ResolvedEndpoints& endpoints);
};

}  // namespace quillark
