/*
 * Replaces the global operator new and delete so that each block is counted at the size
 * malloc_usable_size reports, which can exceed the size requested. Allocate adds to the live total
 * and raises the peak. Release subtracts the same usable size before freeing, so the totals stay
 * paired per block.
 */
#include "support/allocation_counter.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<std::size_t> live_bytes{0};
std::atomic<std::size_t> peak_bytes{0};

void* Allocate(std::size_t size) {
    // A zero-byte request still gets a distinct block of its own.
    void* block = std::malloc(size == 0 ? 1 : size);
    if (block == nullptr) {
        throw std::bad_alloc();
    }
    const std::size_t bytes = malloc_usable_size(block);
    const std::size_t now = live_bytes.fetch_add(bytes) + bytes;
    std::size_t peak = peak_bytes.load();
    // A failed exchange reloads peak, and the loop stops once peak is at least now, even when
    // another thread stored it.
    while (now > peak && !peak_bytes.compare_exchange_weak(peak, now)) {
    }
    return block;
}

void Release(void* block) {
    if (block != nullptr) {
        live_bytes.fetch_sub(malloc_usable_size(block));
        std::free(block);
    }
}

}  // namespace

namespace quillark::testing {

std::size_t LiveHeapBytes() {
    return live_bytes.load();
}

std::size_t PeakHeapBytes() {
    return peak_bytes.load();
}

void ResetPeakHeapBytes() {
    peak_bytes.store(live_bytes.load());
}

}  // namespace quillark::testing

void* operator new(std::size_t size) {
    return Allocate(size);
}
void* operator new[](std::size_t size) {
    return Allocate(size);
}
void operator delete(void* block) noexcept {
    Release(block);
}
void operator delete[](void* block) noexcept {
    Release(block);
}
void operator delete(void* block, std::size_t) noexcept {
    Release(block);
}
void operator delete[](void* block, std::size_t) noexcept {
    Release(block);
}
