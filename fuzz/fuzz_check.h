#pragma once

#include <cstdlib>

// A property a fuzz target holds every input to: a violation aborts, which
// the fuzzer reports with the input that caused it.
inline void Check(bool holds) {
    if (!holds) {
        std::abort();
    }
}
