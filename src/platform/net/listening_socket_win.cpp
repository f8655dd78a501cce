/*
 * Creates listening sockets on Windows. Open starts Winsock, resolves the host and port with
 * getaddrinfo, then tries each resolved address in order through Listen until one binds and
 * listens. It wraps that SOCKET in a ListeningSocket whose open_ flag decides whether destruction
 * closes it. Moves transfer the flag so that only one object closes a given socket, and Release
 * clears it to hand the socket on untouched. Port reads the bound address back from the socket
 * itself.
 */
#include <winsock2.h>
#include <ws2tcpip.h>

#include <utility>

#include "platform/net/listening_socket.h"
#include "platform/net/socket_library.h"
#include "platform/sys/system_message.h"

namespace quillark {

namespace {

// Binds and listens on one address: the socket, or the reason of the step
// that failed.
Result<SOCKET> Listen(const addrinfo& address) {
    // Without inheritance, a child process started later cannot keep the listening port held.
    const SOCKET socket = WSASocketW(address.ai_family, address.ai_socktype, address.ai_protocol,
                                     nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
    if (socket == INVALID_SOCKET) {
        return Fail(SystemMessage(static_cast<unsigned long>(WSAGetLastError())));
    }
    // Windows lets a second program take a port bound with SO_REUSEADDR:
    // exclusive use instead, so that no one shares the port unnoticed.
    const BOOL yes = TRUE;
    setsockopt(socket, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&yes),
               sizeof yes);
    if (address.ai_family == AF_INET6) {
        setsockopt(socket, IPPROTO_IPV6, IPV6_V6ONLY, reinterpret_cast<const char*>(&yes),
                   sizeof yes);
    }
    if (bind(socket, address.ai_addr, static_cast<int>(address.ai_addrlen)) != 0 ||
        listen(socket, SOMAXCONN) != 0) {
        // The error is read before closesocket, which may set a last error of its own.
        const int error = WSAGetLastError();
        closesocket(socket);
        return Fail(SystemMessage(static_cast<unsigned long>(error)));
    }
    return socket;
}

}  // namespace

ListeningSocket::~ListeningSocket() {
    Close();
}

// The handle is copied but open_ is taken, so the source's destructor closes nothing.
ListeningSocket::ListeningSocket(ListeningSocket&& other) noexcept
    : handle_(other.handle_), open_(std::exchange(other.open_, false)) {}

// Swapping hands this object's former socket to `other`, whose destructor then closes it.
ListeningSocket& ListeningSocket::operator=(ListeningSocket&& other) noexcept {
    std::swap(handle_, other.handle_);
    std::swap(open_, other.open_);
    return *this;
}

void ListeningSocket::Close() {
    if (open_) {
        closesocket(static_cast<SOCKET>(handle_));
        open_ = false;
    }
}

Result<ListeningSocket> ListeningSocket::Open(const std::string& host, int port) {
    // Winsock has to be started before getaddrinfo or any socket call.
    if (!SocketLibrary::Ready()) {
        return Fail("the socket library could not start");
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    // The port is passed as decimal text, such as "8080", so no service name lookup is done.
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const int resolved = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
    if (resolved != 0) {
        return Fail("the address does not resolve: " +
                    SystemMessage(static_cast<unsigned long>(resolved)));
    }
    // The first address that binds; else why the last one did not.
    Result<SOCKET> socket = Fail("the address resolves to nothing");
    // The loop stops at the first success; each failure replaces the reason, so the one returned
    // is the last address's.
    for (const addrinfo* address = found; address != nullptr && !socket.Ok();
         address = address->ai_next) {
        socket = Listen(*address);
    }
    // The list is freed before either return, since the socket no longer needs it.
    freeaddrinfo(found);
    if (!socket.Ok()) {
        return Fail(socket.Reason());
    }
    return ListeningSocket(static_cast<std::uintptr_t>(socket.Value()));
}

int ListeningSocket::Port() const {
    sockaddr_storage address{};
    // sockaddr_storage fits both IPv4 and IPv6 addresses; after binding port 0, this read-back
    // gives the port the system chose.
    int length = sizeof address;
    if (!open_ || getsockname(static_cast<SOCKET>(handle_), reinterpret_cast<sockaddr*>(&address),
                              &length) != 0) {
        return 0;
    }
    return ntohs(address.ss_family == AF_INET6
                     ? reinterpret_cast<const sockaddr_in6&>(address).sin6_port
                     : reinterpret_cast<const sockaddr_in&>(address).sin_port);
}

std::uintptr_t ListeningSocket::Release() {
    // Only the flag clears: Native still returns the handle, but the destructor no longer closes
    // it.
    open_ = false;
    return handle_;
}

}  // namespace quillark
