#pragma once

#include <optional>
#include <string>
#include <vector>

#include "catalogue/endpoints.h"
#include "latency/probe_settings.h"
#include "support/result.h"

namespace quillark {

class ArgumentReader;

// The command line of the headless front end:
//   quillark-cli [--once | --interval SECONDS] [--format table|tsv|json | --serve [HOST:]PORT]
//                [--endpoints URL] [--catalogue-url URL] [--status-url URL] [--location-url URL]
//                [--probe auto|icmp|tcp[:PORT]] [--tcp-port N] [--count N] [--timeout SECONDS]
// Options take their values as "--name VALUE" or "--name=VALUE"; "--" ends them.
struct HeadlessOptions {
    enum class Format { kTable, kTsv, kJson };

    // Where --serve listens.
    struct ServeAddress {
        std::string host;  // an IPv6 address without its brackets
        int port = 0;      // 0: any free port

        // "HOST:PORT", an IPv6 host in brackets.
        std::string HostAndPort() const;
    };

    bool once = false;
    int interval_seconds = 10;
    Format format = Format::kTable;
    bool help = false;
    bool version = false;
    EndpointInputs::PerService endpoints;
    // --serve: the metrics over HTTP instead of the list on standard output.
    std::optional<ServeAddress> serve;
    // --probe, --tcp-port, --count and --timeout as given (each checked),
    // for ProbeSettings::Assemble over the settings file.
    ProbeSettings::Options probe;

    // Parses the arguments after the program name; a failure naming the
    // argument when an argument is unknown, lacks its value, has an invalid
    // value or contradicts another.
    static Result<HeadlessOptions> Parse(const std::vector<std::string>& args);
    // PORT, :PORT, HOST:PORT or [IPV6]:PORT; the host defaults to 127.0.0.1.
    // A failure naming --serve when `text` is none of them.
    static Result<ServeAddress> ParseServeAddress(const std::string& text);
    // The endpoint option `arg` names (--endpoints, --catalogue-url, ...), or
    // nullptr when it is not one.
    static std::optional<std::string>* EndpointOption(const std::string& arg,
                                                      EndpointInputs::PerService& endpoints);
    // The options that only the headless program takes (--once, --interval,
    // --format, --serve).
    static bool IsHeadlessOnly(const std::string& arg);
    // The usage text, ending with the endpoints in use and where each came from;
    // no line is wider than 80 columns.
    static std::string HelpText(const ResolvedEndpoints& endpoints);
    // What --help says about the endpoints and the settings file, shared with
    // the window program's help.
    static std::string EndpointHelp(const ResolvedEndpoints& endpoints);
    // What --help says about the probe options, shared with the window
    // program's help.
    static std::string ProbeHelp();
    // What --help says about the output formats and their fields.
    static std::string OutputHelp();
    // The exit status table, as --help prints it.
    static std::string ExitStatusHelp();

  private:
    static Result<int> ParseInterval(const std::string& value);
    static Result<Format> ParseFormat(const std::string& value);
    Result<void> ParseOne(ArgumentReader& reader);

    bool headless_given_ = false;
    bool interval_given_ = false;
    bool format_given_ = false;
};

}  // namespace quillark
