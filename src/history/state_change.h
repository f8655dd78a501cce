#pragma once

#include <chrono>
#include <string>

#include "board/row_id.h"

namespace quillark {

// A change a watcher of a region cares about: its advertised state changed
// (维护 → 正常), or its host stopped or started answering.
struct StateChange {
    enum class Kind { kState, kStoppedAnswering, kStartedAnswering };

    RowId row = RowId::kNone;
    Kind kind = Kind::kState;
    std::chrono::system_clock::time_point time;
    std::string from;  // state labels (UTF-8); for the answering kinds, the label now
    std::string to;
};

}  // namespace quillark
