#pragma once

namespace quillark {

// The programs' exit statuses, one table for quillark and quillark-cli (the
// README and the man pages print the same table).
enum class ExitStatus {
    kOk = 0,           // done; or stopped by SIGINT/SIGTERM while repeating or serving
    kFailure = 1,      // the window could not save its screenshot
    kUsage = 2,        // a bad option, settings file or address, a port that cannot
                       // be used, no display for the window
    kNoCatalogue = 3,  // --once: the server catalogue could not be read, nothing listed
    kIncomplete = 4,   // --once: listed, but the status or location service failed
                       // or no region answered a probe
};
// Ended by signal N before --once finished: 128 + N, as a shell reports it.

constexpr int ToInt(ExitStatus status) {
    return static_cast<int>(status);
}

}  // namespace quillark
