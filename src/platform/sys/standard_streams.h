#pragma once

#include <string>
#include <vector>

namespace quillark {

// The program's command line and standard streams as the system gives them.
class StandardStreams {
  public:
    enum class Stream { kOutput, kError };

    // What one stream is connected to.
    struct Terminal {
        bool is_terminal = false;
        int columns = 0;             // the terminal's width; 0 when unknown
        bool escapes_shown = false;  // whether it shows colour escape sequences
    };

    // Makes the streams carry UTF-8 bytes unchanged: on Windows the console's
    // output code page becomes UTF-8 and no "\n" turns into "\r\n", so the
    // output is the same bytes on every system. Nothing to do on POSIX.
    static void UseUtf8();

    // The arguments after the program's name, as UTF-8 (on Windows read
    // through the wide API, so that any character survives).
    static std::vector<std::string> Arguments(int argc, char** argv);

    // Whether the stream is a terminal, its width, and whether escape
    // sequences show as colours (on Windows turned on where the console
    // supports them).
    static Terminal Query(Stream stream);
};

}  // namespace quillark
