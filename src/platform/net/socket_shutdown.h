#pragma once

#include <cstdint>

namespace quillark {

// Ends both directions of a connected socket without closing its handle, so
// that the event loop that owns the handle sees the end of the stream and
// closes it itself. `socket` is the system's handle (a descriptor on POSIX,
// a SOCKET on Windows).
void ShutDownSocket(std::uintptr_t socket);

}  // namespace quillark
