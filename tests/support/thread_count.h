#pragma once

#include <dirent.h>

namespace quillark::testing {

// This process's threads now, as /proc lists them.
inline int ThreadCount() {
    int count = 0;
    if (DIR* tasks = opendir("/proc/self/task")) {
        while (const dirent* entry = readdir(tasks)) {
            count += entry->d_name[0] != '.' ? 1 : 0;
        }
        closedir(tasks);
    }
    return count;
}

}  // namespace quillark::testing
