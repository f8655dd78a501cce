#include "platform/sys/allocator_policy.h"

namespace quillark {

// The Windows heap keeps freed blocks for reuse on its own (its
// low-fragmentation heap): there is nothing to tune.
void KeepFreedMemoryForReuse() {}

}  // namespace quillark
