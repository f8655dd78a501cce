#pragma once

// Runs a command with its standard output and standard error captured, through
// posix_spawn. Suites under ThreadSanitizer start their children this way:
// QProcess starts them with a vfork-like clone whose child runs the sanitizer's
// interceptors in the parent's memory before it executes, and leaves the
// parent's main thread with synchronisation the sanitizer no longer sees.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

extern char** environ;

namespace quillark::testing {

struct ChildResult {
    int exit_code = -1;
    std::string output;
    std::string errors;  // standard error
};

// Starts `args` with `extra_env` ("NAME=value") added to the environment;
// `out_fd` receives the read end of its standard output; standard error goes
// to `err_fd` when one is given.
inline pid_t SpawnWithPipe(const std::vector<std::string>& args,
                           const std::vector<std::string>& extra_env, int& out_fd,
                           int err_fd = -1) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        return -1;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    if (err_fd >= 0) {
        posix_spawn_file_actions_adddup2(&actions, err_fd, STDERR_FILENO);
    }
    std::vector<std::string> env_storage;
    // A variable in `extra_env` replaces the inherited one of the same name.
    auto overridden = [&](const std::string& entry) {
        const std::string name = entry.substr(0, entry.find('=') + 1);
        return std::any_of(extra_env.begin(), extra_env.end(),
                           [&](const std::string& extra) { return extra.starts_with(name); });
    };
    for (char** e = environ; *e != nullptr; ++e) {
        if (!overridden(*e)) {
            env_storage.emplace_back(*e);
        }
    }
    env_storage.insert(env_storage.end(), extra_env.begin(), extra_env.end());
    std::vector<char*> env;
    for (std::string& e : env_storage) {
        env.push_back(e.data());
    }
    env.push_back(nullptr);
    std::vector<std::string> arg_storage = args;
    std::vector<char*> argv;
    for (std::string& a : arg_storage) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), env.data()) != 0) {
        pid = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (pid == -1) {
        close(fds[0]);
        return -1;
    }
    out_fd = fds[0];
    return pid;
}

inline ChildResult RunChild(const std::vector<std::string>& args,
                            const std::vector<std::string>& extra_env = {}) {
    ChildResult result;
    int out_fd = -1;
    std::FILE* errors = std::tmpfile();
    pid_t pid = SpawnWithPipe(args, extra_env, out_fd, errors != nullptr ? fileno(errors) : -1);
    if (pid == -1) {
        if (errors != nullptr) {
            std::fclose(errors);
        }
        return result;
    }
    char buffer[4096];
    ssize_t n;
    while ((n = read(out_fd, buffer, sizeof buffer)) > 0) {
        result.output.append(buffer, static_cast<size_t>(n));
    }
    close(out_fd);
    int status = 0;
    waitpid(pid, &status, 0);
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (errors != nullptr) {
        std::rewind(errors);
        while ((n = static_cast<ssize_t>(std::fread(buffer, 1, sizeof buffer, errors))) > 0) {
            result.errors.append(buffer, static_cast<size_t>(n));
        }
        std::fclose(errors);
    }
    return result;
}

}  // namespace quillark::testing
