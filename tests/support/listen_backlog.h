#pragma once

// The packaged HTTP server library listens with a backlog of 5: a client that
// opens 16 connections at once overflows it, and each dropped connection
// attempt costs a one-second retransmission. Listening again on the same
// socket widens its queue; the socket is found by its port. Used by the test
// servers and the fixture server.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace quillark::testing {

inline void WidenListenBacklog(int port) {
    for (int fd = 3; fd < 1024; ++fd) {
        int listening = 0;
        socklen_t size = sizeof listening;
        sockaddr_in address{};
        socklen_t address_size = sizeof address;
        if (getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &size) == 0 && listening != 0 &&
            getsockname(fd, reinterpret_cast<sockaddr*>(&address), &address_size) == 0 &&
            address.sin_family == AF_INET && ntohs(address.sin_port) == port) {
            ::listen(fd, SOMAXCONN);
            return;
        }
    }
}

}  // namespace quillark::testing
