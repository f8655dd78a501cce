/*
 * Starts programs on POSIX and finds them along PATH. Start resolves argv[0] through FindProgram,
 * builds a null-terminated pointer array over the caller's strings, and spawns with posix_spawn in
 * a new process group with descriptors from 3 up closed. A detached thread then waits for the
 * child so that it does not linger as a zombie. FindProgram, and so Start, accepts only what
 * IsExecutableFile accepts, so a directory or a file without execute permission is never chosen.
 */
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <thread>

#include "platform/sys/process_launcher.h"

extern char** environ;

namespace quillark {
namespace {

// True only for an existing regular file that access() reports as executable for this process.
bool IsExecutableFile(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           access(path.c_str(), X_OK) == 0;
}

}  // namespace

bool SystemProcessLauncher::Start(const std::vector<std::string>& argv) {
    if (argv.empty() || argv[0].empty()) {
        return false;
    }
    const std::string program = FindProgram(argv[0]);
    if (program.empty()) {
        return false;
    }
    // The pointers borrow from argv, which outlives the posix_spawn call; the trailing nullptr
    // ends the array as exec expects.
    std::vector<char*> arguments;
    arguments.reserve(argv.size() + 1);
    for (const std::string& argument : argv) {
        arguments.push_back(const_cast<char*>(argument.c_str()));
    }
    arguments.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // No handle inheritance: only standard input, output and error pass on.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // A process group of its own, so the terminal's Ctrl+C never reaches us.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);

    pid_t child = 0;
    const int error =
        posix_spawn(&child, program.c_str(), &actions, &attributes, arguments.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
        return false;
    }
    // Reaps the child; waitpid is retried only when a signal interrupts it, and the thread ends
    // once the child has ended.
    std::thread([child] {
        int status = 0;
        while (waitpid(child, &status, 0) == -1 && errno == EINTR) {
        }
    }).detach();
    return true;
}

std::string SystemProcessLauncher::FindProgram(const std::string& name) const {
    if (name.empty()) {
        return {};
    }
    if (name.find('/') != std::string::npos) {
        return IsExecutableFile(name) ? name : std::string();
    }
    const char* path = std::getenv("PATH");
    // Without PATH, a conventional list of system folders is searched.
    std::string directories = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
    size_t start = 0;
    // The <= lets a trailing colon yield a final empty entry: "/bin:" gives "/bin", then "." after
    // start moves to 5, the string's size.
    while (start <= directories.size()) {
        size_t end = directories.find(':', start);
        if (end == std::string::npos) {
            end = directories.size();
        }
        std::string directory = directories.substr(start, end - start);
        if (directory.empty()) {
            directory = ".";
        }
        std::string candidate = std::move(directory);
        candidate += '/';
        candidate += name;
        if (IsExecutableFile(candidate)) {
            return candidate;
        }
        start = end + 1;
    }
    return {};
}

std::string SystemProcessLauncher::GetEnvironment(const std::string& name) const {
    const char* value = std::getenv(name.c_str());
    return value != nullptr ? value : std::string();
}

}  // namespace quillark
