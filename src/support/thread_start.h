#pragma once

#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "support/result.h"

namespace quillark {

// Starts `work` on a thread of its own: the thread, or why the system could
// not start one (its thread limit reached, no memory for a stack). The
// standard library reports that by throwing; every caller here turns it
// into a value instead, so that it can run the work itself, do with fewer
// threads or say so, and the program goes on.
template <typename Thread = std::jthread, typename Work>
Result<Thread> StartThread(Work&& work) {
    try {
        return Thread(std::forward<Work>(work));
    } catch (const std::system_error& error) {
        return Fail(std::string("a thread could not be started: ") + error.what());
    }
}

}  // namespace quillark
