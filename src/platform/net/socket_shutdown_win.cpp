/*
 * Shuts down both directions with SD_BOTH; the socket stays open.
 */
#include <winsock2.h>

#include "platform/net/socket_shutdown.h"

namespace quillark {

void ShutDownSocket(std::uintptr_t socket) {
    shutdown(static_cast<SOCKET>(socket), SD_BOTH);
}

}  // namespace quillark
