#include <windows.h>

#include <algorithm>
#include <atomic>
#include <csignal>

#include "platform/sys/stop_request.h"

namespace quillark {
namespace {

// The console's control handler runs on a thread the system starts for it;
// it only raises the event the main thread waits on. One request at a time
// is all a process has, so the event and the signal taken are process-wide.
HANDLE stop_event = nullptr;
std::atomic<int> stop_signal{0};

BOOL WINAPI OnConsoleControl(DWORD control) {
    switch (control) {
        case CTRL_C_EVENT:
            stop_signal.store(SIGINT);
            break;
        case CTRL_BREAK_EVENT:
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT:
            stop_signal.store(SIGTERM);
            break;
        default:
            return FALSE;
    }
    SetEvent(stop_event);
    // Returning ends the process for a console closing; the main thread has
    // until then (the system allows some seconds) to stop and join.
    return TRUE;
}

}  // namespace

struct StopRequest::Platform {};

StopRequest::StopRequest() : platform_(std::make_unique<Platform>()) {
    stop_event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    SetConsoleCtrlHandler(&OnConsoleControl, TRUE);
}

StopRequest::~StopRequest() {
    SetConsoleCtrlHandler(&OnConsoleControl, FALSE);
    if (stop_event != nullptr) {
        CloseHandle(stop_event);
        stop_event = nullptr;
    }
}

bool StopRequest::Wait(std::chrono::milliseconds timeout) {
    if (Requested()) {
        return true;
    }
    const auto milliseconds = std::clamp<long long>(timeout.count(), 0, INFINITE - 1);
    if (stop_event == nullptr ||
        WaitForSingleObject(stop_event, static_cast<DWORD>(milliseconds)) != WAIT_OBJECT_0) {
        return false;
    }
    exit_code_ = 128 + stop_signal.load();
    source_.request_stop();
    return true;
}

}  // namespace quillark
