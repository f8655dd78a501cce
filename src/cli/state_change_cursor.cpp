/*
 * Hands out each region's state changes once. A per-region count of changes already printed is
 * compared with the history's running total, and only the newest entries beyond it are taken and
 * merged by time.
 */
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
        // A region met for the first time starts at 0 printed.
        std::uint64_t& printed = printed_[region->id];
        // Changes dropped from the history before being printed are skipped. With 12 kept in all,
        // 9 printed and 5 still held, the last 3 are taken; with 20 kept and 5 held, all 5 are
        // taken.
        const std::uint64_t unprinted =
            std::min<std::uint64_t>(summary->changes_kept - printed, summary->state_changes.size());
        for (auto change = summary->state_changes.end() - static_cast<std::ptrdiff_t>(unprinted);
             change != summary->state_changes.end(); ++change) {
            changes.push_back({RegionFields::Trimmed(region->display_name), *change});
        }
        printed = summary->changes_kept;
    }
    // The sort is stable, so changes with equal times keep the board's region order and each
    // region's own order.
    std::stable_sort(changes.begin(), changes.end(),
                     [](const PrintedChange& a, const PrintedChange& b) {
                         return a.change.time < b.change.time;
                     });
    return changes;
}

}  // namespace quillark
