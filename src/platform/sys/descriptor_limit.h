#pragma once

namespace quillark {

// How many files and sockets this process may hold open at once, as far as
// the system says: what a server sizes its connection limit from.
unsigned long long OpenHandleLimit();

}  // namespace quillark
