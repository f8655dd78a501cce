/*
 * Maps each SocketWatch onto a pollfd in the same order, polls once, and copies the returned
 * events back into the watches.
 */
#include <poll.h>

#include <cerrno>
#include <vector>

#include "platform/net/socket_wait.h"
#include "platform/sys/system_message.h"

namespace quillark {

Result<int> WaitForSockets(std::span<SocketWatch> watches, int timeout_ms) {
    std::vector<pollfd> polled;
    polled.reserve(watches.size());
    for (const SocketWatch& watch : watches) {
        const short events =
            static_cast<short>((watch.want_read ? POLLIN : 0) | (watch.want_write ? POLLOUT : 0));
        polled.push_back(pollfd{static_cast<int>(watch.socket), events, 0});
    }
    const int ready = poll(polled.data(), polled.size(), timeout_ms);
    for (std::size_t i = 0; i < watches.size(); ++i) {
        // Error and hang-up count as readable, so the caller's next read reports them; when poll
        // times out or fails, every flag is cleared.
        watches[i].readable = ready > 0 && (polled[i].revents & (POLLIN | POLLERR | POLLHUP)) != 0;
        watches[i].writable = ready > 0 && (polled[i].revents & POLLOUT) != 0;
    }
    if (ready < 0) {
        return Fail("poll: " + SystemMessage(static_cast<unsigned long>(errno)));
    }
    return ready;
}

}  // namespace quillark
