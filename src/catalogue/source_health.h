#pragma once

#include <chrono>
#include <optional>

namespace quillark {

// How one of the program's sources (the catalogue, the status service, the
// location service) fared: whether its latest use gave something usable,
// and when one last did.
struct SourceHealth {
    bool up = false;  // false as well before its first use has ended
    std::optional<std::chrono::system_clock::time_point> last_success;

    void Record(bool usable, std::chrono::system_clock::time_point time) {
        up = usable;
        if (usable) {
            last_success = time;
        }
    }
};

}  // namespace quillark
