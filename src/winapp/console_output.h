#pragma once

// A windowed program has no console of its own: --help and the error
// messages go to the console it was started from, else to whatever its
// standard handles lead to (a pipe, a file).

#include <string_view>

namespace quillark {

class ConsoleOutput {
  public:
    enum class Stream { kOutput, kError };
    // Writes UTF-8 `text`; false when there is nowhere to write it.
    static bool Write(Stream stream, std::string_view text);
};

}  // namespace quillark
