/*
 * Keeps the POSIX wait's contract on top of WSAPoll. Winsock is started first, the watches map
 * onto WSAPOLLFD entries in order, and the returned events are copied back into them.
 */
#include <winsock2.h>

#include <vector>

#include "platform/net/socket_library.h"
#include "platform/net/socket_wait.h"
#include "platform/sys/system_message.h"

namespace quillark {

Result<int> WaitForSockets(std::span<SocketWatch> watches, int timeout_ms) {
    if (!SocketLibrary::Ready()) {
        return Fail("Winsock could not be started");
    }
    std::vector<WSAPOLLFD> polled;
    polled.reserve(watches.size());
    for (const SocketWatch& watch : watches) {
        // WSAPoll rejects POLLPRI and friends: only the normal-data bits.
        const short events = static_cast<short>((watch.want_read ? POLLRDNORM : 0) |
                                                (watch.want_write ? POLLWRNORM : 0));
        polled.push_back(WSAPOLLFD{static_cast<SOCKET>(watch.socket), events, 0});
    }
    // WSAPoll with nothing to watch fails instead of sleeping.
    if (polled.empty()) {
        // A negative timeout sleeps forever as INFINITE; otherwise it sleeps that many
        // milliseconds and reports nothing ready.
        Sleep(timeout_ms < 0 ? INFINITE : static_cast<DWORD>(timeout_ms));
        return 0;
    }
    const int ready = WSAPoll(polled.data(), static_cast<ULONG>(polled.size()), timeout_ms);
    for (std::size_t i = 0; i < watches.size(); ++i) {
        // The flags stay false on a timeout or on SOCKET_ERROR, because ready has to be positive
        // for any flag to be set.
        watches[i].readable =
            ready > 0 && (polled[i].revents & (POLLRDNORM | POLLERR | POLLHUP)) != 0;
        watches[i].writable = ready > 0 && (polled[i].revents & POLLWRNORM) != 0;
    }
    if (ready == SOCKET_ERROR) {
        return Fail("WSAPoll: " + SystemMessage(static_cast<unsigned long>(WSAGetLastError())));
    }
    return ready;
}

}  // namespace quillark
