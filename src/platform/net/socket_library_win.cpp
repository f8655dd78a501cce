#include <winsock2.h>

#include "platform/net/socket_library.h"

namespace quillark {

namespace {

// Started on first use and kept to the end of the process: sockets of
// static objects may outlive any narrower owner.
class WinsockSession {
  public:
    WinsockSession() {
        WSADATA data{};
        started_ = WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }
    ~WinsockSession() {
        if (started_) {
            WSACleanup();
        }
    }
    WinsockSession(const WinsockSession&) = delete;
    WinsockSession& operator=(const WinsockSession&) = delete;
    bool Started() const { return started_; }

  private:
    bool started_ = false;
};

}  // namespace

bool SocketLibrary::Ready() {
    static const WinsockSession session;
    return session.Started();
}

}  // namespace quillark
