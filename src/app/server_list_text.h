#pragma once

#include <QString>
#include <vector>

#include "board/region.h"

namespace quillark {

// Rows of the server list as text to paste into a chat or a spreadsheet:
// tab-separated, a header line with the field names the headless program's
// TSV uses, then a line per region. A tab or line break inside a cell
// becomes a space, so each region stays one line.
class ServerListText {
  public:
    static QString Tsv(const std::vector<const Region*>& regions);
};

}  // namespace quillark
