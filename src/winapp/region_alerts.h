#pragma once

#include <windows.h>

#include <deque>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "history/state_change.h"

namespace quillark {

class SessionHistory;

// Which regions the user watches, and the changes of theirs to tell them
// about. The history reports changes on the pass threads; they wait here
// until the window's thread, woken by a posted message, takes them.
class RegionAlerts {
  public:
    // `window` gets `message` when changes wait.
    RegionAlerts(SessionHistory& history, HWND window, UINT message);
    ~RegionAlerts();
    RegionAlerts(const RegionAlerts&) = delete;
    RegionAlerts& operator=(const RegionAlerts&) = delete;

    void SetWatched(RowId row, bool watched);
    bool IsWatched(RowId row) const { return all_regions_ || watched_.contains(row); }
    void SetAllRegions(bool all) { all_regions_ = all; }
    bool AllRegions() const { return all_regions_; }

    // UI thread: the waiting changes of watched regions, oldest first.
    std::deque<StateChange> TakeWatchedChanges();

    static std::string Title();
    // What changed, for a region called `region` (UTF-8).
    static std::string ChangeText(const std::string& region, const StateChange& change);

  private:
    // Shared with the history's listener, which may outlive this object.
    struct Relay {
        std::mutex mutex;
        HWND window = nullptr;
        UINT message = 0;
        std::deque<StateChange> changes;
    };
    // More than this many waiting changes are dropped, oldest first.
    static constexpr std::size_t kMaxWaiting = 1000;

    SessionHistory& history_;
    std::shared_ptr<Relay> relay_;
    std::set<RowId> watched_;
    bool all_regions_ = false;
};

}  // namespace quillark
