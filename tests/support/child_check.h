#pragma once

// Exit codes and checks for tests that run their body in a child process (a
// network namespace, lowered limits or another user of its own) and expect
// the child's exit code with EXPECT_EXIT.

#include <cstdio>

namespace quillark::testing {

constexpr int kChildOk = 0;            // every check held
constexpr int kChildSetupFailed = 10;  // the namespace, limit or user could not be had
constexpr int kChildWrongResult = 11;  // a CHILD_CHECK failed

}  // namespace quillark::testing

// Ends the child with kChildWrongResult and a line saying which check failed.
#define CHILD_CHECK(condition)                                      \
    do {                                                            \
        if (!(condition)) {                                         \
            std::fprintf(stderr, "check failed: %s\n", #condition); \
            return ::quillark::testing::kChildWrongResult;          \
        }                                                           \
    } while (false)
