/*
 * Turns the headless program's command line into HeadlessOptions and writes its help text. Parse
 * walks the arguments with ArgumentReader and hands each option to ParseOne. ParseOne routes it to
 * a flag, a value parser (interval, format, serve address), ProbeSettings or one of the endpoint
 * fields. Once every argument is read, Parse checks the options that exclude each other.
 * ParseServeAddress splits [HOST:]PORT with the small text tests in the anonymous namespace, and
 * HelpText joins the usage lines with the output, endpoint and exit-status sections.
 */
#include "cli/headless_options.h"

#include <algorithm>
#include <cctype>
#include <optional>

#include "cli/argument_reader.h"
#include "history/history_bound.h"
#include "platform/net/ip_address_text.h"
#include "platform/sys/settings_file.h"
#include "platform/sys/whole_number.h"

namespace quillark {
namespace {

// IsHost refuses names longer than this.
constexpr size_t kMaxHostLength = 253;

// The port is written only on success: value_or keeps the old value when the text is not a whole
// number from 0 to 65535. For example, "9100" gives 9100 and true, while "70000" leaves the port
// as it was and gives false. Port 0 is accepted and means any free port.
bool ParsePort(std::string_view text, int& port) {
    const std::optional<int> value = WholeNumber(text, 0, 65535);
    port = value.value_or(port);
    return value.has_value();
}

// A thin wrapper, so that ParseServeAddress checks bracketed text with the same test the address
// text module uses.
bool IsIpv6(const std::string& text) {
    return IpAddressText::IsIpv6(text);
}

bool IsIpv4(const std::string& text) {
    return IpAddressText::ParseIpv4(text).has_value();
}

// Digits and dots only: meant as an IPv4 address, never looked up as a name.
bool IsNumeric(const std::string& text) {
    // An empty string passes, but ParseServeAddress never calls this with one: the host is either
    // the default or a non-empty prefix before the colon.
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return (c >= '0' && c <= '9') || c == '.'; });
}

// A dotted IPv4 address or a host name (letters, digits, dots and hyphens).
bool IsHost(const std::string& text) {
    // A real IPv4 address passes at once. Digit-and-dot text that is not one would also pass the
    // name test below, which is why ParseServeAddress rejects such text with IsNumeric before it
    // calls this.
    if (IsIpv4(text)) {
        return true;
    }
    // The text must be non-empty, at most kMaxHostLength long and must not start with a hyphen. So
    // "my-host.local" passes, while "-x", "a_b" and "a:b" fail.
    return !text.empty() && text.size() <= kMaxHostLength && text.front() != '-' &&
           std::all_of(text.begin(), text.end(), [](char c) {
               // The cast to unsigned char keeps std::isalnum defined for bytes above 127, which a
               // signed char would pass as negative.
               return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '.' || c == '-';
           });
}

}  // namespace

std::string HeadlessOptions::ServeAddress::HostAndPort() const {
    const bool ipv6 = host.find(':') != std::string::npos;
    return (ipv6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

Result<HeadlessOptions::ServeAddress> HeadlessOptions::ParseServeAddress(const std::string& text) {
    const std::string usage =
        "--serve takes [HOST:]PORT, PORT from 0 to 65535 (0 for any free one) and HOST an "
        "address or a name ([::1] for IPv6), not \"" +
        text + "\"";
    // The host defaults to loopback. A bare "9100" leaves the whole text as the port.
    std::string host = "127.0.0.1";
    std::string port = text;
    // The bracketed form needs "]:" straight after the address. For "[::1]:9100", close is 4, the
    // host is "::1" and the port is "9100". "[::1]" with no port fails.
    if (text.starts_with("[")) {
        const size_t close = text.find("]:");
        if (close == std::string::npos || !IsIpv6(text.substr(1, close - 1))) {
            return Fail(usage);
        }
        host = text.substr(1, close - 1);
        port = text.substr(close + 2);
    } else if (const size_t colon = text.rfind(':'); colon != std::string::npos) {
        if (text.find(':') != colon) {
            return Fail("--serve: write an IPv6 address in brackets, as [::1]:9100, not \"" + text +
                        "\"");
        }
        if (colon != 0) {
            host = text.substr(0, colon);
        }
        port = text.substr(colon + 1);
        // Numeric text that is not a valid IPv4 address, such as "1.2.3", gets a specific message
        // instead of being tried as a host name.
        if (IsNumeric(host) && !IsIpv4(host)) {
            return Fail("--serve: \"" + host + "\" is not an IPv4 address (four numbers 0-255)");
        }
        if (!IsHost(host)) {
            return Fail(usage);
        }
    }
    // On any port failure the address is dropped, so the port's starting value never leaves this
    // function unless ParsePort replaced it.
    ServeAddress address{host};
    if (!ParsePort(port, address.port)) {
        return Fail(usage);
    }
    return address;
}

// StopRequestHelp supplies the wording for the stopping signals here and in ExitStatusHelp, so
// both sections name them the same way.
std::string HeadlessOptions::HelpText(const ResolvedEndpoints& endpoints) {
    return "usage: quillark-cli [--once | --interval SECONDS] [--format table|tsv|json]\n"
           "                    [--endpoints URL] [--catalogue-url URL] [--status-url URL]\n"
           "                    [--location-url URL]\n"
           "       quillark-cli --serve [HOST:]PORT [--interval SECONDS] [--endpoints URL]\n"
           "                    [--catalogue-url URL] [--status-url URL]\n"
           "                    [--location-url URL]\n"
           "       either form also takes [--probe auto|icmp|tcp[:PORT]] [--tcp-port N]\n"
           "                    [--count N] [--timeout SECONDS]\n"
           "       quillark --headless [options as for quillark-cli]\n"
           "\n"
           "Lists every server region with its host, address, latency, state and location.\n"
           "\n"
           "  --once              wait for the first test pass to finish, print, and exit\n"
           "  --interval SECONDS  repeat a test pass every SECONDS (default 10)\n"
           "  --format FORMAT     table (default), tsv or json\n"
           "  --serve [HOST:]PORT print no list: run a test pass every interval and serve\n"
           "                      the statistics as Prometheus metrics at\n"
           "                      http://HOST:PORT/metrics until " +
           StopRequestHelp() +
           ".\n"
           "                      HOST defaults to 127.0.0.1 ([::1] for IPv6); PORT 0\n"
           "                      picks a free one. Prints \"listening on URL\" first\n"
           "  --endpoints URL     read every service from URL\n"
           "  --catalogue-url URL read the server catalogue from URL\n"
           "  --status-url URL    read the region status from URL\n"
           "  --location-url URL  read IP locations from URL\n" +
           ProbeHelp() +
           "  --headless          accepted, for the same command line as quillark --headless\n"
           "  -h, --help          this text\n"
           "  -V, --version       the program's version\n"
           "\n"
           "Options take values as --name VALUE or --name=VALUE; -- ends the options.\n"
           "\n" +
           OutputHelp() + "\n" + EndpointHelp(endpoints) + "\n" + ExitStatusHelp();
}

std::string HeadlessOptions::OutputHelp() {
    return "Every format gives each region the same fields: server (the display name),\n"
           "region, host, address (empty in TSV, null in JSON while it does not resolve),\n"
           "rtt_ms (milliseconds to the microsecond, e.g. 0.052; empty or null without an\n"
           "answer), state and location.\n"
           "  table  fitted to COLUMNS or the terminal's width (the location goes first);\n"
           "         on a terminal coloured by state unless NO_COLOR is set, and redrawn\n"
           "         in place with each pass\n"
           "  tsv    a header line naming the fields, then a line per region\n"
           "  json   one object per pass on one line (NDJSON with --interval):\n"
           "         {\"time\", \"pass\", \"regions\": [{the fields, \"statistics\"}],\n"
           "          \"statistics\", \"state_changes\": [those since the line before]}\n"
           "         a change's \"kind\" is \"state\" (its label changed),\n"
           "         \"stopped_answering\" (3 passes in a row unanswered) or\n"
           "         \"started_answering\" (answered again)\n";
}

std::string HeadlessOptions::ProbeHelp() {
    return "  --probe METHOD      how latency is measured: auto (default), icmp, tcp or\n"
           "                      tcp:PORT. icmp sends echo requests; tcp times a TCP\n"
           "                      handshake (a refused connection is an answer too, a\n"
           "                      dropped one a loss). auto uses icmp when this program\n"
           "                      may send echoes, tcp otherwise, and says which\n"
           "  --tcp-port N        the port tcp connects to, 1 to 65535 (default 443)\n"
           "  --count N           probes per region per pass, 5 ms apart, 1 to 100\n"
           "                      (default 1); the list shows the median of the answered\n"
           "  --timeout SECONDS   how long a probe waits for its answer (default 10)\n";
}

std::string HeadlessOptions::EndpointHelp(const ResolvedEndpoints& endpoints) {
    return "A URL has the form http[s]://HOST[:PORT][/PREFIX], e.g. http://127.0.0.1:8080,\n"
           "https://mirror.example/quillark or http://[::1]:8080. Each service's address\n"
           "comes from, in this order: its own option, --endpoints, the QUILLARK_ENDPOINTS\n"
           "environment variable, the settings file's catalogue-url, status-url or\n"
           "location-url key, its endpoints key, the built-in address. The settings file\n"
           "is " +
           SettingsFile::LocationHelp() +
           ", keys in an\n"
           "[endpoints] section; probe, tcp-port, count and timeout in a [probe]\n"
           "section (the options beat them).\n"
           "\n"
           "Endpoints in use:\n" +
           endpoints.Describe();
}

// Mirrors the values of ExitStatus and the 128+N rule noted under it. A change to one needs the
// same change in the other.
std::string HeadlessOptions::ExitStatusHelp() {
    return "Exit status:\n"
           "  0  done (also when " +
           StopRequestHelp() +
           " ends --interval or --serve)\n"
           "  1  the window could not save its screenshot\n"
           "  2  a bad option, settings file or address; a port --serve cannot use;\n"
           "     no display for the window\n"
           "  3  --once: the server catalogue could not be read, nothing was listed\n"
           "  4  --once: listed, but the status or location service failed or no\n"
           "     region answered a probe (the reasons on standard error)\n"
           "  128+N  ended by signal N before --once finished\n";
}

// Returns the field that the option fills, or nullptr when the name is not an endpoint option.
// ParseOne reads the null as "try the next rule". The pointer points into the caller's endpoints.
std::optional<std::string>* HeadlessOptions::EndpointOption(const std::string& arg,
                                                            EndpointInputs::PerService& endpoints) {
    if (arg == "--endpoints") {
        return &endpoints.all;
    }
    if (arg == "--catalogue-url") {
        return &endpoints.catalogue;
    }
    if (arg == "--status-url") {
        return &endpoints.status;
    }
    if (arg == "--location-url") {
        return &endpoints.location;
    }
    return nullptr;
}

bool HeadlessOptions::IsHeadlessOnly(const std::string& arg) {
    return arg == "--once" || arg == "--interval" || arg == "--format" || arg == "--serve";
}

// For example, "0", "86401" and "1.5" all fail with the same message.
Result<int> HeadlessOptions::ParseInterval(const std::string& value) {
    const std::optional<int> parsed = WholeNumber(std::string_view(value), 1, 86400);
    if (!parsed) {
        return Fail("--interval takes a whole number of seconds from 1 to 86400, not \"" + value +
                    "\"");
    }
    return *parsed;
}

Result<HeadlessOptions::Format> HeadlessOptions::ParseFormat(const std::string& value) {
    if (value == "table") {
        return Format::kTable;
    }
    if (value == "tsv") {
        return Format::kTsv;
    }
    if (value == "json") {
        return Format::kJson;
    }
    return Fail("--format takes table, tsv or json, not \"" + value + "\"");
}

// The order of the checks matters: flags first, then options with values, probe options,
// endpoints, then the window-only options with their tailored messages, and last any unknown name.
Result<void> HeadlessOptions::ParseOne(ArgumentReader& reader) {
    const std::string& name = reader.Name();
    if (name == "--headless" || name == "--help" || name == "-h" || name == "--version" ||
        name == "-V" || name == "--once") {
        // RefuseValue rejects a flag written with a value, such as "--once=yes".
        if (Result<void> refused = reader.RefuseValue(); !refused.Ok()) {
            return refused;
        }
        // The flags OR together, so a flag given twice changes nothing.
        help = help || name == "--help" || name == "-h";
        version = version || name == "--version" || name == "-V";
        once = once || name == "--once";
        return {};
    }
    if (name == "--interval") {
        // This records that --interval was given at all, because the default interval cannot be
        // told apart from "--interval 10". Parse needs that to refuse --interval together with
        // --once.
        interval_given_ = true;
        return reader.TakeValueInto(interval_seconds, ParseInterval);
    }
    if (name == "--format") {
        format_given_ = true;
        return reader.TakeValueInto(format, ParseFormat);
    }
    if (name == "--serve") {
        return reader.TakeValueInto(serve, ParseServeAddress);
    }
    // The failure reason is rewrapped because Result<std::string> cannot be returned as
    // Result<void>.
    if (ProbeSettings::IsOption(name)) {
        const Result<std::string> value = reader.TakeValue();
        if (!value.Ok()) {
            return Fail(value.Reason());
        }
        return ProbeSettings::AddOption(probe, name, value.Value());
    }
    if (std::optional<std::string>* endpoint = EndpointOption(name, endpoints)) {
        return reader.TakeValueInto(*endpoint);
    }
    if (name == HistoryBound::kOption) {
        return Fail(std::string(HistoryBound::kOption) +
                    " is for the window (quillark): the headless program keeps no samples, only "
                    "the statistics it prints");
    }
    // headless_given_ is set by Parse before any option is read, so "--screenshot FILE --headless"
    // also gets the first message.
    if (name == "--screenshot") {
        return Fail(headless_given_
                        ? "--screenshot needs the window: leave out --headless"
                        : "--screenshot needs the window: run quillark --screenshot FILE");
    }
    return Fail("unknown option " + name);
}

Result<HeadlessOptions> HeadlessOptions::Parse(const std::vector<std::string>& args) {
    HeadlessOptions options;
    // --headless anywhere decides which message --screenshot gets.
    options.headless_given_ = std::find(args.begin(), args.end(), "--headless") != args.end();
    ArgumentReader reader(args);
    while (reader.Next()) {
        // Parsing stops at the first operand or failing option, and later arguments are not read.
        if (reader.IsOperand()) {
            return Fail("unexpected argument \"" + reader.Name() +
                        "\": the program takes options only");
        }
        if (Result<void> parsed = options.ParseOne(reader); !parsed.Ok()) {
            return Fail(parsed.Reason());
        }
    }
    // The exclusion checks run after every argument has been read, so the order on the command
    // line does not matter. --serve may still take --interval, but not --once or --format.
    if (options.once && options.interval_given_) {
        return Fail("--once and --interval exclude each other: --once runs a single pass");
    }
    if (options.serve && options.once) {
        return Fail("--serve and --once exclude each other: --serve runs until stopped");
    }
    if (options.serve && options.format_given_) {
        return Fail("--serve and --format exclude each other: --serve prints no list");
    }
    return options;
}

}  // namespace quillark
