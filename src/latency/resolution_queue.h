#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>

#include "board/row_id.h"
#include "platform/net/host_resolution.h"

namespace quillark {

// Host resolutions handed from the thread that resolves the hosts to the
// threads that use the addresses, in the order the names answer: so a row
// whose name server is slow holds back nobody but itself.
class ResolutionQueue {
  public:
    struct Resolved {
        RowId row;
        HostResolution resolution;
    };

    // Hands on one row's resolution.
    void Push(RowId row, HostResolution resolution);
    // No more will come: takers waiting, or coming later, get the rest and
    // then nothing.
    void Close();
    // The next resolution, waiting until one comes; nothing once the queue
    // is closed and empty.
    std::optional<Resolved> Take();

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Resolved> waiting_;
    bool closed_ = false;
};

}  // namespace quillark
