#pragma once

#include <cstddef>

// Heap bytes allocated through operator new, as the allocator sizes them,
// counted by the replacement operators in allocation_counter.cpp: a test or
// benchmark that adds that file to its executable measures its own peak heap
// without the clock or the resident set.
namespace quillark::testing {

std::size_t LiveHeapBytes();
std::size_t PeakHeapBytes();
// Starts a new peak from the bytes live now.
void ResetPeakHeapBytes();

}  // namespace quillark::testing
