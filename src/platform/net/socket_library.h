#pragma once

namespace quillark {

// The system's socket library, started once for the whole process: Windows
// needs WSAStartup before any socket call (POSIX needs nothing).
class SocketLibrary {
  public:
    // True when sockets may be used; the first call starts the library.
    static bool Ready();
};

}  // namespace quillark
