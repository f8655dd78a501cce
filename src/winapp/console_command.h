#pragma once

// The row commands on Windows: the console tools in a console window of
// their own, links in the user's browser. Text from the network never
// reaches a command line unchecked: a host that is not a plain host name
// and an address that is not a plain web address start nothing.

#include <string>

#include "program/row_commands.h"
#include "support/result.h"

namespace quillark {

class ConsoleCommand {
  public:
    // `ping HOST -t` or `tracert HOST` in a new console window; for the route
    // trace the window stays open once the trace has ended, so that it can be
    // read. A failure saying what went wrong (UTF-8) when it did not start.
    static Result<void> Start(const RowCommand& command);
    // The address in the default browser; a failure when it did not open.
    static Result<void> OpenLink(const std::string& address);
    // The command line Start runs (UTF-16), empty for a refused host.
    static std::wstring CommandLine(const RowCommand& command);
};

}  // namespace quillark
