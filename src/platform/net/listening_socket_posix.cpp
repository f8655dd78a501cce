#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/net/listening_socket.h"

namespace quillark {

namespace {

// Binds and listens on one address: the descriptor, or the errno of the
// step that failed in words.
Result<int> Listen(const addrinfo& address) {
    const int fd = socket(address.ai_family, address.ai_socktype | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return Fail(std::strerror(errno));
    }
    // A restarted program binds again at once; unlike SO_REUSEPORT this lets
    // no second program share the port unnoticed.
    const int yes = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    if (address.ai_family == AF_INET6) {
        setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &yes, sizeof yes);
    }
    // The kernel's largest queue: a flood of connections waits to be
    // accepted instead of being refused.
    if (bind(fd, address.ai_addr, address.ai_addrlen) != 0 || listen(fd, SOMAXCONN) != 0) {
        const int error = errno;
        close(fd);
        return Fail(std::strerror(error));
    }
    return fd;
}

}  // namespace

ListeningSocket::~ListeningSocket() {
    Close();
}

ListeningSocket::ListeningSocket(ListeningSocket&& other) noexcept
    : handle_(other.handle_), open_(std::exchange(other.open_, false)) {}

ListeningSocket& ListeningSocket::operator=(ListeningSocket&& other) noexcept {
    std::swap(handle_, other.handle_);
    std::swap(open_, other.open_);
    return *this;
}

void ListeningSocket::Close() {
    if (open_) {
        close(static_cast<int>(handle_));
        open_ = false;
    }
}

Result<ListeningSocket> ListeningSocket::Open(const std::string& host, int port) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const int resolved = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
    if (resolved != 0) {
        return Fail(std::string("the address does not resolve: ") + gai_strerror(resolved));
    }
    // The first address that binds; else why the last one did not.
    Result<int> fd = Fail("the address resolves to nothing");
    for (const addrinfo* address = found; address != nullptr && !fd.Ok();
         address = address->ai_next) {
        fd = Listen(*address);
    }
    freeaddrinfo(found);
    if (!fd.Ok()) {
        return Fail(fd.Reason());
    }
    return ListeningSocket(static_cast<std::uintptr_t>(fd.Value()));
}

int ListeningSocket::Port() const {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (!open_ || getsockname(static_cast<int>(handle_), reinterpret_cast<sockaddr*>(&address),
                              &length) != 0) {
        return 0;
    }
    return ntohs(address.ss_family == AF_INET6
                     ? reinterpret_cast<const sockaddr_in6&>(address).sin6_port
                     : reinterpret_cast<const sockaddr_in&>(address).sin_port);
}

std::uintptr_t ListeningSocket::Release() {
    open_ = false;
    return handle_;
}

}  // namespace quillark
