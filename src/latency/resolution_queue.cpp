/*
 * A blocking first-in, first-out queue of resolutions guarded by one mutex: Push wakes one taker
 * for each item, and Close wakes them all.
 */
#include "latency/resolution_queue.h"

#include <utility>

namespace quillark {

void ResolutionQueue::Push(RowId row, HostResolution resolution) {
    {
        std::lock_guard lock(mutex_);
        waiting_.push_back({row, std::move(resolution)});
    }
    changed_.notify_one();
}

void ResolutionQueue::Close() {
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
    }
    changed_.notify_all();
}

std::optional<ResolutionQueue::Resolved> ResolutionQueue::Take() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !waiting_.empty() || closed_; });
    // Checked before closed_, so a closed queue still hands out what is left before it gives
    // nothing.
    if (waiting_.empty()) {
        return std::nullopt;
    }
    Resolved next = std::move(waiting_.front());
    waiting_.pop_front();
    return next;
}

}  // namespace quillark
