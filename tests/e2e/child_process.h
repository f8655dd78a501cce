#pragma once

// Runs the program's executables from end-to-end tests: a command with its
// standard output captured, and the fixture server in the background.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "support/child_run.h"

namespace quillark::testing {

// The fixture server over one data folder, on a port of its choosing.
class FixtureServer {
  public:
    explicit FixtureServer(const std::string& data_dir) {
        pid_ = SpawnWithPipe(
            {QUILLARK_FIXTURE_SERVER, "--data", data_dir, "--port", "0", "--seconds", "300"}, {},
            out_fd_);
        if (pid_ == -1) {
            return;
        }
        std::string line;
        char c;
        while (read(out_fd_, &c, 1) == 1 && c != '\n') {
            line += c;
        }
        if (line.rfind("listening ", 0) == 0) {
            base_url_ = "http://127.0.0.1:" + line.substr(10);
        }
    }
    ~FixtureServer() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
            close(out_fd_);
        }
    }
    FixtureServer(const FixtureServer&) = delete;
    FixtureServer& operator=(const FixtureServer&) = delete;

    // "http://127.0.0.1:PORT", empty when the server did not start.
    const std::string& BaseUrl() const { return base_url_; }

  private:
    pid_t pid_ = -1;
    int out_fd_ = -1;
    std::string base_url_;
};

}  // namespace quillark::testing
