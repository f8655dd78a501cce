#pragma once

#include <chrono>
#include <memory>
#include <stop_token>

namespace quillark {

// The user's or the service manager's request to stop the process (an
// interrupt from the terminal, a terminate from the service manager), turned
// from a signal that would end the process at once into a value the main
// thread waits on, so that the program can stop its work and join its
// threads first.
//
// Make one, on the main thread, before any other thread starts: from then
// on those requests no longer end the process. Only the thread that made it
// waits on it.
class StopRequest {
  public:
    StopRequest();
    ~StopRequest();
    StopRequest(const StopRequest&) = delete;
    StopRequest& operator=(const StopRequest&) = delete;

    // Waits up to `timeout` for a stop request; true when one came, now or
    // before (a zero time-out only looks).
    bool Wait(std::chrono::milliseconds timeout);
    // Whether a Wait has seen a stop request.
    bool Requested() const;
    // Requested once a Wait has seen a stop request, for work that should
    // end with it.
    std::stop_token Token() const;
    // The exit status a shell reports for a process ended by the request
    // (128 plus the signal's number); 0 while none came.
    int ExitCode() const;

  private:
    struct Platform;
    std::unique_ptr<Platform> platform_;
    std::stop_source source_;
    int exit_code_ = 0;
};

}  // namespace quillark
