#pragma once

// Row commands: what a row of the server list starts against its host (a
// continuous ping, a route trace) and the web links the window opens, each
// turned into an argv for this platform: the console tools in a terminal
// emulator that stays open after they end, links through the desktop's
// default (xdg-open). No shell ever reads a host or an address as code.
//
// A host that is not a plain host name and an address that is not a plain
// web address start nothing: text from the network can never pass options or
// commands to a local program.

#include <string>
#include <string_view>
#include <vector>

#include "platform/sys/process_launcher.h"

namespace quillark {

// The address of the update page (the maker's site).
inline constexpr std::string_view kUpdatePageAddress = "https://quillark.example/get";
// The donation line's link target.
inline constexpr std::string_view kDonationAddress = "https://quillark.example/donate";

// The console tools a row's menu starts.
enum class RowTool {
    kContinuousPing,  // ping until the user closes its window
    kRouteTrace,
};

// A tool against a region's host name.
struct RowCommand {
    RowTool tool = RowTool::kContinuousPing;
    std::string host;
};

// What starting a command comes to here: the argv to start, or why nothing
// can start (UTF-8, in the user's words with what to do).
struct LaunchPlan {
    std::vector<std::string> argv;  // empty when refused
    std::string problem;            // set when argv is empty

    bool Ready() const { return !argv.empty(); }
};

// Letters, digits, dots and hyphens; not empty; not beginning with "-".
bool IsPlainHostName(std::string_view host);
// "http://" or "https://" followed by visible ASCII only (no blanks, no controls).
bool IsPlainWebAddress(std::string_view address);

// The tool in the first terminal emulator found ($TERMINAL first), through a
// fixed sh script that keeps the terminal open after the tool ends: the host
// is the script's argument, never part of its text.
LaunchPlan PlanRowCommand(const RowCommand& command, const ProcessLauncher& launcher);
// The desktop's default handler for the address.
LaunchPlan PlanOpenLink(std::string_view address, const ProcessLauncher& launcher);

// Starts a ready plan; the problem to show when it was not ready or its
// program could not be started, empty when it started.
std::string StartPlan(const LaunchPlan& plan, ProcessLauncher& launcher);

}  // namespace quillark
