#pragma once

#include <cstdint>

namespace quillark {

// The identity a row gets when it is inserted. It stays with the row through
// every sort, so a result written by identity lands in its own region's row
// whatever order the list shows meanwhile. Identities are unique for the whole
// run and never reused: a write for a row that is gone (the list was rebuilt)
// finds nothing and is dropped.
enum class RowId : std::uint64_t { kNone = 0 };

// A fresh identity.
RowId NextRowId();

}  // namespace quillark
