#pragma once

#include <cstdint>
#include <string>

#include "support/result.h"

namespace quillark {

// A TCP socket bound and listening on the first usable address of a host:
// what a server (the metrics page) is handed to accept on. Closed when it
// goes, unless released to the server that takes it over.
class ListeningSocket {
  public:
    ListeningSocket() = default;
    ~ListeningSocket();
    ListeningSocket(ListeningSocket&& other) noexcept;
    ListeningSocket& operator=(ListeningSocket&& other) noexcept;
    ListeningSocket(const ListeningSocket&) = delete;
    ListeningSocket& operator=(const ListeningSocket&) = delete;

    // Binds `host` (a name or literal address) and `port` (0: one the system
    // chooses), with the system's longest accept queue; a failure saying
    // which step failed and why, nothing left open.
    static Result<ListeningSocket> Open(const std::string& host, int port);

    bool IsOpen() const { return open_; }
    // The port bound (the chosen one for 0); 0 when not open.
    int Port() const;
    // The system's handle (a descriptor on POSIX, a SOCKET on Windows).
    std::uintptr_t Native() const { return handle_; }
    // The same, now owned by the caller.
    std::uintptr_t Release();

  private:
    explicit ListeningSocket(std::uintptr_t handle) : handle_(handle), open_(true) {}
    void Close();

    std::uintptr_t handle_ = 0;
    bool open_ = false;
};

}  // namespace quillark
