#include "platform/sys/descriptor_limit.h"

namespace quillark {

unsigned long long OpenHandleLimit() {
    // Windows sets no per-process socket limit a program can read; the
    // metrics server's event loop waits on its sockets with poll, so this is
    // a budget of our own, the usual POSIX soft limit.
    return 1024;
}

}  // namespace quillark
