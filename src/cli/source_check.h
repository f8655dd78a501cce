#pragma once

#include <string>
#include <vector>

#include "catalogue/endpoints.h"
#include "listview/list_control.h"

namespace quillark {

// After a finished pass, the sources that gave nothing usable, read from the
// list as the user sees it: the status service when every region's state is
// unknown, the location service when every located address failed, the
// echoes when no region answered. A region or two without an answer is not a
// failed source.
class SourceCheck {
  public:
    // One line per failed source (UTF-8, naming the address it used and what
    // to do); none when every source gave something.
    static std::vector<std::string> Problems(ListControl& list, const ResolvedEndpoints& endpoints);
};

}  // namespace quillark
