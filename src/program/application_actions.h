#pragma once

// What the main window asks of the application: the window starts
// LoadServerList on a thread of its own once, when it has been created, calls
// StartTestPass from the UI thread for the button and the timer, and shows
// Status in its status strip. The real implementation is Program.

#include "program/program_status.h"

namespace quillark {

class SessionHistory;

class ApplicationActions {
  public:
    virtual ~ApplicationActions() = default;
    // The loader thread's body. Called on a detached thread.
    virtual void LoadServerList() = 0;
    // Starts a test pass and returns without waiting for it: the pass runs on
    // threads of its own, so the UI thread that asks is never held.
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
