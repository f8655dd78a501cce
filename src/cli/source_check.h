#pragma once

#include <string>
#include <vector>

#include "catalogue/endpoints.h"
#include "catalogue/status_tables.h"
#include "listview/list_control.h"

namespace quillark {

// After a finished pass, the sources that gave nothing usable: the status
// service when a table every state needs is empty (its resource failed or
// held none of its markers), the location service when the lookup of every address failed,
// the echoes when no region answered. A region or two without an answer, a
// region the status service does not know, is not a failed source.
class SourceCheck {
  public:
    // One line per failed source (UTF-8, naming the address it used and what
    // to do); none when every source gave something.
    static std::vector<std::string> Problems(ListControl& list, const StatusTables& status,
                                             const ResolvedEndpoints& endpoints);
};

}  // namespace quillark
