/*
 * Gives strerror's text for an error code, first narrowing the code to int.
 */
#include <cstring>

#include "platform/sys/system_message.h"

namespace quillark {

std::string SystemMessage(unsigned long code) {
    return std::strerror(static_cast<int>(code));
}

}  // namespace quillark
