/*
 * Shuts down both directions with SHUT_RDWR; the descriptor stays open.
 */
#include <sys/socket.h>

#include "platform/net/socket_shutdown.h"

namespace quillark {

void ShutDownSocket(std::uintptr_t socket) {
    shutdown(static_cast<int>(socket), SHUT_RDWR);
}

}  // namespace quillark
