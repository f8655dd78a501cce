#include "cli/state_change_cursor.h"

#include <algorithm>

#include "cli/region_fields.h"

namespace quillark {

std::vector<PrintedChange> StateChangeCursor::TakeNew(const BoardSnapshot& board,
                                                      const HistorySnapshot& history) {
    std::vector<PrintedChange> changes;
    for (const auto& region : board.regions) {
        const RegionSummary* summary = history.Find(region->id);
        if (summary == nullptr || summary->state_changes.empty()) {
            continue;
        }
        const auto printed = printed_up_to_.find(region->id);
        for (const LabelChange& change : summary->state_changes) {
            if (printed == printed_up_to_.end() || change.time > printed->second) {
                changes.push_back({RegionFields::Trimmed(region->display_name), change});
            }
        }
        printed_up_to_[region->id] = summary->state_changes.back().time;
    }
    std::stable_sort(changes.begin(), changes.end(),
                     [](const PrintedChange& a, const PrintedChange& b) {
                         return a.change.time < b.change.time;
                     });
    return changes;
}

}  // namespace quillark
