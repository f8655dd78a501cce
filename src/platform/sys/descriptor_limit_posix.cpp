#include <sys/resource.h>

#include "platform/sys/descriptor_limit.h"

namespace quillark {

unsigned long long OpenHandleLimit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) {
        return 1024;  // the usual soft limit
    }
    return limit.rlim_cur;
}

}  // namespace quillark
