/*
 * Holds the current process-wide recursive lock behind a shared pointer, so Delete only drops it
 * from State while threads inside it keep their own copy. Each thread's stack of entered locks
 * lets Leave release exactly what its matching Enter took.
 */
#include "latency/row_lock.h"

#include <memory>
#include <mutex>
#include <vector>

namespace quillark::row_lock {
namespace {

struct Current {
    std::mutex guard;
    std::shared_ptr<std::recursive_mutex> lock;
};

Current& State() {
    // Allocated once and never freed, so it is still there for threads that run during exit.
    static Current* current = new Current;
    return *current;
}

// The locks this thread has entered, innermost last; an empty entry stands for
// an Enter that found no lock.
thread_local std::vector<std::shared_ptr<std::recursive_mutex>> entered;

std::shared_ptr<std::recursive_mutex> Snapshot() {
    Current& state = State();
    std::lock_guard guard(state.guard);
    return state.lock;
}

}  // namespace

void Create() {
    Current& state = State();
    std::lock_guard guard(state.guard);
    if (!state.lock) {
        state.lock = std::make_shared<std::recursive_mutex>();
    }
}

void Delete() {
    Current& state = State();
    std::lock_guard guard(state.guard);
    state.lock.reset();
}

bool Exists() {
    return Snapshot() != nullptr;
}

void Enter() {
    std::shared_ptr<std::recursive_mutex> lock = Snapshot();
    if (lock) {
        lock->lock();
    }
    // Pushed even when empty, so every Leave pops the entry of its own Enter.
    entered.push_back(std::move(lock));
}

void Leave() {
    if (entered.empty()) {
        return;
    }
    // Unlocks the lock this thread entered, even if another has been created since.
    std::shared_ptr<std::recursive_mutex> lock = std::move(entered.back());
    entered.pop_back();
    if (lock) {
        lock->unlock();
    }
}

}  // namespace quillark::row_lock
