/*
 * Holds the board's regions as shared immutable records behind one mutex. Every write copies a
 * record, changes the copy and swaps the pointer, so snapshots already handed out never see a
 * record change. A position index maps each RowId to its place in the vector and is rebuilt
 * whenever the order or contents are replaced. Writers raise the version under the lock, release
 * it, then call the listener under a separate mutex, so a listener that reads the board does not
 * block on mutex_.
 */
#include "board/region_board.h"

#include <algorithm>
#include <atomic>

namespace quillark {

RowId NextRowId() {
    // Pre-increment means the first identity is 1, never kNone. The atomic gives concurrent
    // callers distinct values for the whole run.
    static std::atomic<std::uint64_t> last{0};
    return static_cast<RowId>(++last);
}

std::vector<RowId> RegionBoard::Reset(const std::vector<Entry>& entries) {
    std::vector<RowId> ids;
    ids.reserve(entries.size());
    {
        std::lock_guard lock(mutex_);
        regions_.clear();
        regions_.reserve(entries.size());
        for (const Entry& entry : entries) {
            auto region = std::make_shared<Region>();
            region->id = NextRowId();
            // Only the two names are capped; host and location are stored as given.
            region->display_name = CapLabel(entry.display_name, kMaxNameBytes);
            region->region_name = CapLabel(entry.region_name, kMaxNameBytes);
            region->host = entry.host;
            region->location = entry.location;
            ids.push_back(region->id);
            regions_.push_back(std::move(region));
        }
        // The index is rebuilt from the new rows only, so ids from before the reset find nothing
        // and their writes return false.
        IndexPositions();
        ++version_;
        // generation_ rises only here, letting a reader tell a new list from a change to the old
        // one.
        ++generation_;
    }
    // As in every writer here, the listener is called only after the regions' lock is released.
    Changed();
    return ids;
}

bool RegionBoard::SetAddress(RowId id, std::string address) {
    return Update(id, [&](Region& region) { region.address = std::move(address); });
}

bool RegionBoard::StartEcho(RowId id) {
    return Update(id, [](Region& region) { region.scanning = true; });
}

bool RegionBoard::SetState(RowId id, std::string_view label) {
    return Update(id, [&](Region& region) {
        // The capped label is both what the row shows and what StateOfLabel matches.
        region.state_label = CapLabel(label);
        region.state = StateOfLabel(region.state_label);
    });
}

bool RegionBoard::SetEchoResult(RowId id, std::optional<std::chrono::microseconds> rtt) {
    return Update(id, [&](Region& region) {
        region.scanning = false;
        // An empty rtt means no answer, and it is stored as given, so rtt stays empty in that
        // case.
        region.outcome = rtt ? LatencyState::kAnswered : LatencyState::kNoAnswer;
        region.rtt = rtt;
    });
}

bool RegionBoard::ShowStateColour(RowId id) {
    return Update(id, [](Region& region) { region.coloured = true; });
}

bool RegionBoard::SetLocation(RowId id, std::string location) {
    return Update(id, [&](Region& region) { region.location = std::move(location); });
}

void RegionBoard::ClearColours() {
    bool changed = false;
    {
        std::lock_guard lock(mutex_);
        // Only coloured rows get a new record. The others keep their shared object, so a snapshot
        // sees them as the same pointer as before.
        for (std::shared_ptr<const Region>& region : regions_) {
            if (region->coloured) {
                auto copy = std::make_shared<Region>(*region);
                copy->coloured = false;
                region = std::move(copy);
                changed = true;
            }
        }
        // When no row was coloured, nothing changes: the version stays and the listener is not
        // called.
        if (changed) {
            ++version_;
        }
    }
    if (changed) {
        Changed();
    }
}

void RegionBoard::Sort(const Less& less) {
    {
        std::lock_guard lock(mutex_);
        // stable_sort keeps equal rows in their current order. The comparator compares the records
        // behind the shared pointers.
        std::stable_sort(regions_.begin(), regions_.end(),
                         [&](const auto& a, const auto& b) { return less(*a, *b); });
        // Rows moved, so the id-to-position map must be rebuilt before any Update or Find uses it.
        // sorts_ lets a reader tell a reorder from an edit.
        IndexPositions();
        ++version_;
        ++sorts_;
    }
    Changed();
}

BoardSnapshot RegionBoard::Snapshot() const {
    std::lock_guard lock(mutex_);
    // Copies the vector of pointers, not the records; the caller shares the records with the
    // board.
    return BoardSnapshot{version_, generation_, sorts_, regions_};
}

std::vector<RowId> RegionBoard::Ids() const {
    std::lock_guard lock(mutex_);
    std::vector<RowId> ids;
    ids.reserve(regions_.size());
    for (const auto& region : regions_) {
        ids.push_back(region->id);
    }
    return ids;
}

std::shared_ptr<const Region> RegionBoard::Find(RowId id) const {
    std::lock_guard lock(mutex_);
    const auto found = position_of_.find(id);
    // The returned record never changes; later writes replace the board's pointer, not this
    // object.
    return found == position_of_.end() ? nullptr : regions_[found->second];
}

bool RegionBoard::Update(RowId id, const std::function<void(Region&)>& change) {
    {
        std::lock_guard lock(mutex_);
        const auto found = position_of_.find(id);
        if (found == position_of_.end()) {
            return false;
        }
        std::shared_ptr<const Region>& current = regions_[found->second];
        // The change runs on a copy under the lock, so a reader holding the old record never sees
        // a partly applied write.
        auto changed = std::make_shared<Region>(*current);
        change(*changed);
        // An unchanged copy is discarded and the write still reports success, with no version
        // raise and no listener call. A second StartEcho on a row already scanning is an example.
        if (*changed == *current) {
            return true;
        }
        current = std::move(changed);
        ++version_;
    }
    // Reached only when the record actually changed.
    Changed();
    return true;
}

void RegionBoard::SetChangeListener(ChangeListener listener) {
    std::lock_guard lock(listener_mutex_);
    listener_ = std::move(listener);
}

void RegionBoard::Changed() {
    // Holding listener_mutex_ across the call also means calls from concurrent writers run one at
    // a time.
    std::lock_guard lock(listener_mutex_);
    if (listener_) {
        listener_();
    }
}

void RegionBoard::IndexPositions() {
    position_of_.clear();
    for (std::size_t position = 0; position < regions_.size(); ++position) {
        // Ids are unique within the vector, so each key receives exactly one position.
        position_of_[regions_[position]->id] = position;
    }
}

}  // namespace quillark
