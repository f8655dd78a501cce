#include <pthread.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <ctime>

#include "platform/sys/stop_request.h"

namespace quillark {

// SIGINT and SIGTERM are blocked in this thread and in every thread started
// after it (threads inherit the mask), so they stay pending until Wait takes
// them: no handler runs, and no thread is interrupted in a system call.
struct StopRequest::Platform {
    sigset_t stop_signals{};
    sigset_t previous{};
};

StopRequest::StopRequest() : platform_(std::make_unique<Platform>()) {
    sigemptyset(&platform_->stop_signals);
    sigaddset(&platform_->stop_signals, SIGINT);
    sigaddset(&platform_->stop_signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &platform_->stop_signals, &platform_->previous);
}

StopRequest::~StopRequest() {
    pthread_sigmask(SIG_SETMASK, &platform_->previous, nullptr);
}

bool StopRequest::Wait(std::chrono::milliseconds timeout) {
    if (Requested()) {
        return true;
    }
    const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::max(timeout, std::chrono::milliseconds(0)));
    const timespec wait{static_cast<time_t>(nanoseconds.count() / 1'000'000'000),
                        static_cast<long>(nanoseconds.count() % 1'000'000'000)};
    int signal = -1;
    do {
        signal = sigtimedwait(&platform_->stop_signals, nullptr, &wait);
    } while (signal == -1 && errno == EINTR);
    if (signal <= 0) {
        return false;
    }
    exit_code_ = 128 + signal;
    source_.request_stop();
    return true;
}

}  // namespace quillark
