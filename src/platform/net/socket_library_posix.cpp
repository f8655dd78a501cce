/*
 * POSIX sockets need no start-up, so they are always ready.
 */
#include "platform/net/socket_library.h"

namespace quillark {

bool SocketLibrary::Ready() {
    return true;
}

}  // namespace quillark
