#pragma once

#include <string>

namespace quillark {

// The system's own text for an error code, as UTF-8 on one line: strerror on
// POSIX, FormatMessage on Windows (where socket and file errors have codes of
// their own).
std::string SystemMessage(unsigned long code);

}  // namespace quillark
