#pragma once

// What the main window asks of the application: the window calls
// LoadServerList once, when it has been created, and StartTestPass for the
// button and the timer, both on the UI thread, and shows Status in its status
// strip. The real implementation is Program, which does the work on a thread
// of its own and joins it when it ends.

#include "program/program_status.h"

namespace quillark {

class SessionHistory;

class ApplicationActions {
  public:
    virtual ~ApplicationActions() = default;
    // Starts loading the catalogue (and then the first pass); returns at once.
    virtual void LoadServerList() = 0;
    // Starts a pass; returns at once.
    virtual void StartTestPass() = 0;
    // The user chose a pass every `seconds` (0: passes on request only).
    virtual void IntervalChosen(int /*seconds*/) {}
    // What is happening and what went wrong; any thread may ask.
    virtual ProgramStatus Status() const {
        ProgramStatus idle;
        idle.phase = ProgramStatus::Phase::kIdle;
        return idle;
    }
    // The samples of this run, for the latency tooltips, the history windows
    // and the alerts; none where nothing measures (the window on its own).
    virtual SessionHistory* SessionHistoryOrNull() { return nullptr; }
};

}  // namespace quillark
