#pragma once

#include "cli/headless_options.h"

namespace quillark {

// `quillark-cli` (and `quillark --headless`): the program's start-up sequence
// over a list without a window (loader, sort, first test pass), then the list
// on standard output. An unusable endpoint ends it at once with exit code 2.
// With --once it prints when the first pass has finished and returns 0, or
// (see ExitStatus) 3 without a catalogue, 4 when a source failed;
// otherwise it repeats a pass every interval until SIGINT or SIGTERM, which
// end it within a second. With --serve it prints only where it listens and
// serves the metrics while it repeats the passes (exit 2 when the address
// cannot be used). `program_name` starts its messages.
int RunHeadless(const HeadlessOptions& options, const char* program_name);

}  // namespace quillark
