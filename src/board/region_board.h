#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "board/region.h"

namespace quillark {

// Every region at one version of the board, in the board's order. The
// records are shared and never change: a front end keeps a snapshot as long
// as it likes, and a record that is the same object in two snapshots has not
// changed between them.
struct BoardSnapshot {
    std::uint64_t version = 0;
    // Raised by every Reset: a front end that saw another generation starts over.
    std::uint64_t generation = 0;
    // Raised by every Sort.
    std::uint64_t sorts = 0;
    std::vector<std::shared_ptr<const Region>> regions;
};

// The regions of the server list: what the loader, the test passes, the
// status feed and the location look-up found out, as typed fields. The window,
// the headless printer and the metrics read snapshots of it.
//
// Any thread may call it; one lock guards the regions and is never held while
// calling out. Every change raises the version and then calls the change
// listener.
// A write addressed to a region that is gone (the list was loaded again) is
// dropped and returns false. Passes may overlap: each write replaces the
// previous one, whichever pass made it.
class RegionBoard {
  public:
    // What the catalogue says of a region (UTF-8).
    struct Entry {
        std::string display_name;
        std::string region_name;
        std::string host;
        std::string location;
    };
    using Less = std::function<bool(const Region&, const Region&)>;
    using ChangeListener = std::function<void()>;

    // Names from the catalogue are cut to this many bytes (at a character
    // boundary), as state labels are: each is repeated on many lines of
    // every list and metrics page, so one hostile name must not grow them.
    static constexpr std::size_t kMaxNameBytes = 64;

    // Replaces every region by `entries`, in their order; gives their
    // identities, fresh ones that no earlier region had.
    std::vector<RowId> Reset(const std::vector<Entry>& entries);

    bool SetAddress(RowId id, std::string address);
    // An echo of a pass starts: the latency shows "Scaning...".
    bool StartEcho(RowId id);
    // The state label (UTF-8) as the status service gave it; capped.
    bool SetState(RowId id, std::string_view label);
    // The echo ended: its round-trip time, none for no answer.
    bool SetEchoResult(RowId id, std::optional<std::chrono::microseconds> rtt);
    // The row takes its state's colour.
    bool ShowStateColour(RowId id);
    bool SetLocation(RowId id, std::string location);
    // Every row goes back to the list's own colour (a pass starts).
    void ClearColours();

    // Puts the regions in `less`'s order; regions it finds equal keep theirs.
    void Sort(const Less& less);

    BoardSnapshot Snapshot() const;
    std::vector<RowId> Ids() const;
    // The region's record as it stands; null when there is none.
    std::shared_ptr<const Region> Find(RowId id) const;

    // Called after every change, on the thread that made it, without the
    // regions' lock; it must be quick (a front end schedules a refresh). Once
    // this returns, the previous listener is not running and will not be
    // called again, so its owner may go.
    void SetChangeListener(ChangeListener listener);

  private:
    // Applies `change` to a copy of the region's record; a change that leaves
    // the record as it was is no change.
    bool Update(RowId id, const std::function<void(Region&)>& change);
    void Changed();
    void IndexPositions();

    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<const Region>> regions_;
    std::unordered_map<RowId, std::size_t> position_of_;
    std::uint64_t version_ = 0;
    std::uint64_t generation_ = 0;
    std::uint64_t sorts_ = 0;
    // Apart from the regions' lock, so that changing the listener waits for a
    // call in progress while writers go on.
    std::mutex listener_mutex_;
    ChangeListener listener_;
};

}  // namespace quillark
