#pragma once

#include <cstdint>
#include <span>

#include "support/result.h"

namespace quillark {

// What to wait for on one socket, and what was found ready.
struct SocketWatch {
    std::uintptr_t socket = 0;  // the system's socket handle or descriptor
    bool want_read = false;
    bool want_write = false;
    bool readable = false;  // set on return: data, an error or a hang-up
    bool writable = false;  // set on return
};

// Waits up to `timeout_ms` (negative: without end) until one of `watches` is
// ready: poll on POSIX, WSAPoll on Windows. The number ready, 0 when the time
// ran out, or why the wait failed.
Result<int> WaitForSockets(std::span<SocketWatch> watches, int timeout_ms);

}  // namespace quillark
