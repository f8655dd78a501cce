/*
 * Queues the session history's state changes for the window's thread. The constructor hooks a
 * listener that, under the relay's mutex, appends each change, dropping the oldest past
 * kMaxWaiting. It posts the window's message only when the queue goes from empty to one entry, so
 * a burst of changes wakes the window once. TakeWatchedChanges empties the queue and keeps the
 * watched rows' changes; the destructor unhooks the listener and clears the window so a late call
 * drops its change.
 */
#include "winapp/region_alerts.h"

#include "history/session_history.h"

namespace quillark {

RegionAlerts::RegionAlerts(SessionHistory& history, HWND window, UINT message)
    : history_(history), relay_(std::make_shared<Relay>()) {
    relay_->window = window;
    relay_->message = message;
    // The listener holds the shared relay, not `this`, so a call that runs after this object is
    // gone still has valid state.
    history_.SetChangeListener([relay = relay_](const StateChange& change) {
        const std::lock_guard lock(relay->mutex);
        if (relay->window == nullptr) {
            return;
        }
        if (relay->changes.size() >= kMaxWaiting) {
            relay->changes.pop_front();
        }
        relay->changes.push_back(change);
        // Once TakeWatchedChanges empties the queue, the next change posts again; a change that
        // replaces a dropped one at the limit posts nothing, as one message is already waiting.
        if (relay->changes.size() == 1) {
            PostMessageW(relay->window, relay->message, 0, 0);
        }
    });
}

RegionAlerts::~RegionAlerts() {
    history_.SetChangeListener({});
    const std::lock_guard lock(relay_->mutex);
    relay_->window = nullptr;
}

void RegionAlerts::SetWatched(RowId row, bool watched) {
    if (watched) {
        watched_.insert(row);
    } else {
        watched_.erase(row);
    }
}

std::deque<StateChange> RegionAlerts::TakeWatchedChanges() {
    std::deque<StateChange> changes;
    {
        const std::lock_guard lock(relay_->mutex);
        changes.swap(relay_->changes);
    }
    // The watch set is read only here, on the window's thread, outside the lock; changes of
    // unwatched rows are discarded, not kept for later.
    std::erase_if(changes, [this](const StateChange& change) { return !IsWatched(change.row); });
    return changes;
}

std::string RegionAlerts::Title() {
    return "状态变化提醒";
}

std::string RegionAlerts::ChangeText(const std::string& region, const StateChange& change) {
    const auto label = [](const std::string& text) { return text.empty() ? "—" : text; };
    switch (change.kind) {
        case StateChange::Kind::kState:
            return region + "：大区状态 " + label(change.from) + " → " + label(change.to);
        case StateChange::Kind::kStoppedAnswering:
            return region + "：服务器停止响应";
        case StateChange::Kind::kStartedAnswering:
            return region + "：服务器恢复响应";
    }
    return region;
}

}  // namespace quillark
