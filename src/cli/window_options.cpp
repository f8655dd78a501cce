/*
 * Parses the window program's arguments into WindowOptions and writes its help text. Parse walks
 * the arguments through an ArgumentReader and hands each option name to ParseOne. ParseOne tries
 * the name against each known group in a fixed order and lets the first match take its value. The
 * help text is fixed lines joined with help that the probe, history and headless code supply.
 */
#include "cli/window_options.h"

#include "cli/argument_reader.h"
#include "cli/headless_options.h"
#include "history/history_bound.h"

namespace quillark {
namespace {

Result<void> ParseOne(ArgumentReader& reader, WindowOptions& options) {
    const std::string& name = reader.Name();
    // Help and version only set flags and parsing goes on, so a bad option after --help still
    // fails the whole parse.
    if (name == "--help" || name == "-h" || name == "--version" || name == "-V") {
        options.help = options.help || name == "--help" || name == "-h";
        options.version = options.version || name == "--version" || name == "-V";
        return reader.RefuseValue();
    }
    // Endpoint names are tried first, so a name EndpointOption claims is never tested against the
    // later groups.
    if (std::optional<std::string>* endpoint =
            HeadlessOptions::EndpointOption(name, options.endpoints)) {
        return reader.TakeValueInto(*endpoint);
    }
    if (name == "--screenshot") {
        return reader.TakeValueInto(options.screenshot);
    }
    // The value is taken before ProbeSettings sees it: a missing value fails here, a bad one in
    // AddOption.
    if (ProbeSettings::IsOption(name)) {
        const Result<std::string> value = reader.TakeValue();
        if (!value.Ok()) {
            return Fail(value.Reason());
        }
        return ProbeSettings::AddOption(options.probe, name, value.Value());
    }
    if (name == HistoryBound::kOption) {
        // ParseOption converts the text, so an out-of-range count fails with its message naming
        // --history-samples.
        return reader.TakeValueInto(options.history_samples, HistoryBound::ParseOption);
    }
    // Options known to the headless program get their own message instead of "unknown option".
    if (HeadlessOptions::IsHeadlessOnly(name)) {
        return Fail(name + " needs --headless (or use quillark-cli): the window runs until closed");
    }
    return Fail("unknown option " + name);
}

}  // namespace

Result<WindowOptions> WindowOptions::Parse(const std::vector<std::string>& args) {
    WindowOptions options;
    ArgumentReader reader(args);
    while (reader.Next()) {
        // Any operand ends the parse, whatever came before it.
        if (reader.IsOperand()) {
            return Fail("unexpected argument \"" + reader.Name() +
                        "\": the program takes options only");
        }
        // The first failure returns at once, and later arguments are not read.
        if (Result<void> parsed = ParseOne(reader, options); !parsed.Ok()) {
            return Fail(parsed.Reason());
        }
    }
    return options;
}

std::string WindowOptions::HelpText(const std::string& program, bool headless,
                                    const ResolvedEndpoints& endpoints) {
    // "usage: " is seven columns and is repeated as seven spaces, plus one space per character of
    // the program name. This puts each continuation line's " [" under the first one, so a name of
    // 8 characters indents by 15.
    const std::string indent(program.size(), ' ');
    return "usage: " + program +
           " [--screenshot FILE] [--history-samples N] [--endpoints URL]\n"
           "       " +
           indent +
           " [--catalogue-url URL] [--status-url URL] [--location-url URL]\n"
           "       " +
           indent +
           " [--probe auto|icmp|tcp[:PORT]] [--tcp-port N] [--count N]\n"
           "       " +
           indent + " [--timeout SECONDS]\n" +
           (headless ? "       " + program + " --headless [options of quillark-cli]\n" : "") +
           "\n"
           "Opens the window with every server region, its host, address, latency,\n"
           "state and location, measured again every few seconds.\n"
           "\n"
           "  --screenshot FILE   save the window as FILE (PNG) once the first test pass\n"
           "                      has finished, and exit\n"
           "  --history-samples N keep each region's latest N samples (1 to 1000000)\n"
           "                      instead of a day of them at the interval chosen\n"
           "  --endpoints URL     read every service from URL\n"
           "  --catalogue-url URL read the server catalogue from URL\n"
           "  --status-url URL    read the region status from URL\n"
           "  --location-url URL  read IP locations from URL\n" +
           HeadlessOptions::ProbeHelp() +
           (headless
                ? "  --headless          no window: the list as text, as quillark-cli prints it\n"
                  "                      (see quillark-cli --help for its options)\n"
                : "") +
           "  -h, --help          this text\n"
           "  -V, --version       the program's version\n"
           "\n"
           "Options take values as --name VALUE or --name=VALUE; -- ends the options.\n"
           "\n" +
           HistoryBound::HelpText() + "\n" + HeadlessOptions::EndpointHelp(endpoints) + "\n" +
           HeadlessOptions::ExitStatusHelp();
}

}  // namespace quillark
