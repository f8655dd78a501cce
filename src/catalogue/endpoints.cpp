/*
 * Works out the base address of each of the three services (catalogue, status, location) and the
 * five full resource URLs built from them. FromProcess gathers the raw inputs from the command
 * line, the environment and the settings file. Resolve parses and checks the settings text, then
 * picks one value per service in a fixed order of strength. It normalizes each picked value with
 * NormalizeBase and appends the fixed paths through Build. Any unusable value ends resolution with
 * a failure that names where the value came from, never a silent fall back to a default; Describe
 * renders either outcome.
 */
#include "catalogue/endpoints.h"

#include <algorithm>
#include <array>

#include "platform/net/ip_address_text.h"
#include "platform/sys/settings_file.h"
#include "platform/sys/settings_reader.h"
#include "text/ascii.h"

namespace quillark {
namespace {

// Fixed paths appended to a service's base. Build pairs kCataloguePath with the catalogue base,
// the next three with the status base, and kLocationPath with the location base.
constexpr std::string_view kCataloguePath = "/lol/box/gameserver.json";
constexpr std::string_view kStatusScriptPath = "/act/a20150326dqpd/js/LOL_SERVER_STATUS.js";
constexpr std::string_view kStatusQueryPath = "/lol/act/a20150325ServerStatus/getServerStatus.php";
constexpr std::string_view kServerSelectPath = "/comm-htdocs/js/game_area/lol_server_select.js";
constexpr std::string_view kLocationPath = "/service/getIpInfo.php?ip=";

// Our own mirrors of the publisher's resources and of the location service.
constexpr std::string_view kCatalogueHost = "http://catalogue.quillark.cn";
constexpr std::string_view kStatusHost = "http://status.quillark.cn";
constexpr std::string_view kLocationHost = "http://ipinfo.quillark.cn";

// Read by FromProcess; the same text also serves as the origin shown for values taken from the
// environment.
constexpr std::string_view kEnvironmentName = "QUILLARK_ENDPOINTS";
constexpr std::string_view kSettingsSection = "endpoints";

// Plain concatenation. A normalized base never ends in '/' and every path here starts with one, so
// exactly one slash joins them.
std::string Join(std::string_view base, std::string_view path) {
    return std::string(base) + std::string(path);
}

Endpoints Build(std::string_view catalogue_base, std::string_view status_base,
                std::string_view location_base) {
    // Aggregate initialization is positional, so this order must match the field order of
    // Endpoints: catalogue, status_script, status_query, server_select, location_prefix.
    return Endpoints{Join(catalogue_base, kCataloguePath), Join(status_base, kStatusScriptPath),
                     Join(status_base, kStatusQueryPath), Join(status_base, kServerSelectPath),
                     Join(location_base, kLocationPath)};
}

bool IsAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// A DNS name: dot-separated labels of letters, digits and inner hyphens.
bool IsHostName(std::string_view host) {
    // 253 is the longest DNS name allowed; 63, checked below, is the longest label.
    if (host.empty() || host.size() > 253) {
        return false;
    }
    size_t start = 0;
    // The loop runs past the last label by setting start to size + 1. A trailing or leading dot,
    // or two dots in a row, gives an empty label and a failure. For "a." the label "a" ends at 1,
    // start becomes 2 == size, and the next label is empty.
    while (start <= host.size()) {
        // find returns npos for the last label; min clamps it to the end of the host.
        const size_t dot = std::min(host.find('.', start), host.size());
        const std::string_view label = host.substr(start, dot - start);
        if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') {
            return false;
        }
        for (char c : label) {
            if (!IsAsciiLetter(c) && !IsDigit(c) && c != '-') {
                return false;
            }
        }
        start = dot + 1;
    }
    return true;
}

Result<void> CheckHost(std::string_view host) {
    if (host.empty()) {
        return Fail("the host is missing");
    }
    if (host.front() == '[') {
        if (host.back() != ']') {
            return Fail("an IPv6 address needs its closing bracket");
        }
        const std::string literal(host.substr(1, host.size() - 2));
        if (!IpAddressText::IsIpv6(literal)) {
            return Fail("the text in brackets is not an IPv6 address");
        }
        return {};
    }
    // A host of digits and dots alone would also pass IsHostName, so it goes through the strict
    // IPv4 parse instead.
    const bool numeric =
        std::all_of(host.begin(), host.end(), [](char c) { return IsDigit(c) || c == '.'; });
    if (numeric) {
        // Shorthands such as "127.1" would be read differently by different resolvers.
        if (!IpAddressText::ParseIpv4(std::string(host))) {
            return Fail("the host is not a dotted IPv4 address (four numbers 0-255)");
        }
        return {};
    }
    if (host.find(':') != std::string_view::npos) {
        return Fail("an IPv6 address must stand in brackets");
    }
    if (!IsHostName(host)) {
        return Fail("the host name may hold only letters, digits, '-' and '.'");
    }
    return {};
}

Result<void> CheckPort(std::string_view port) {
    // The length limit of five digits keeps atoi within int range. "65536" still passes this test
    // and is then refused by the range check, and "0" is refused too. Leading zeros are accepted,
    // so "08080" counts as 8080.
    if (port.empty() || port.size() > 5 || !std::all_of(port.begin(), port.end(), IsDigit)) {
        return Fail("the port must be a number from 1 to 65535");
    }
    const int value = std::atoi(std::string(port).c_str());
    if (value < 1 || value > 65535) {
        return Fail("the port must be a number from 1 to 65535");
    }
    return {};
}

// A path prefix: "/" and the characters a URL path may hold as they are.
Result<void> CheckPathPrefix(std::string_view path) {
    constexpr std::string_view kAllowed = "-._~!$&'()*+,;=:@/%";
    for (char c : path) {
        // NormalizeBase cuts the path at the first of "/?#", so a query or fragment arrives here
        // as the start of the path and gets its own message.
        if (c == '?' || c == '#') {
            return Fail("the address may not hold a query ('?') or a fragment ('#')");
        }
        if (!IsAsciiLetter(c) && !IsDigit(c) && kAllowed.find(c) == std::string_view::npos) {
            return Fail("the path holds a character a URL path cannot hold as it is");
        }
    }
    return {};
}

// One service's base: the value, where it came from and, when it is unusable, why.
struct Choice {
    std::string value;
    std::string origin;
};

// The strongest of the given values for one service.
Choice Choose(const std::array<std::pair<const std::optional<std::string>*, std::string>, 5>& list,
              std::string_view fallback) {
    // The list runs from strongest to weakest and the first set value wins. With no --status-url
    // but with --endpoints given, the status service takes the --endpoints value.
    for (const auto& [value, origin] : list) {
        if (value != nullptr && value->has_value()) {
            return Choice{**value, origin};
        }
    }
    // Reached only when no source set a value.
    return Choice{std::string(fallback), "built-in"};
}

// The settings file's values for the endpoints, each with its line.
struct SettingsValues {
    struct Value {
        std::string text;
        int line = 0;
    };
    std::optional<Value> all;
    std::optional<Value> catalogue;
    std::optional<Value> status;
    std::optional<Value> location;

    // Maps a settings key to its slot. It returns nullptr for an unknown key, which ReadSettings
    // reports as an error.
    std::optional<Value>* Find(const std::string& key) {
        if (key == "endpoints") {
            return &all;
        }
        if (key == "catalogue-url") {
            return &catalogue;
        }
        if (key == "status-url") {
            return &status;
        }
        if (key == "location-url") {
            return &location;
        }
        return nullptr;
    }
};

std::string Where(const std::string& path, int line) {
    return path + ", line " + std::to_string(line);
}

// The settings file's keys for the endpoints, read from the [endpoints]
// section (or before any section). A failure for a line that is not
// "key = value", a key that is not known or a key given twice.
Result<SettingsValues> ReadSettings(std::string_view text, const std::string& path) {
    SettingsValues settings;
    const SettingsReader::Section section{kSettingsSection, true, true};
    const Result<void> read = SettingsReader::Read(
        text, path, section, [&settings](const SettingsReader::Line& line) -> Result<void> {
            // Called once for each "key = value" line the reader accepts.
            std::optional<SettingsValues::Value>* slot = settings.Find(line.key);
            if (slot == nullptr) {
                std::string problem = line.where;
                problem.append(": unknown key \"")
                    .append(line.key)
                    .append("\" (known: endpoints, catalogue-url, status-url, location-url)");
                return Fail(std::move(problem));
            }
            // A slot that already holds a value means the key was given twice. Its stored line
            // number lets the message name both lines.
            if (slot->has_value()) {
                std::string problem = line.where;
                problem.append(": \"")
                    .append(line.key)
                    .append("\" is given twice, on lines ")
                    .append(std::to_string((*slot)->line))
                    .append(" and ")
                    .append(std::to_string(line.number))
                    .append(": keep one");
                return Fail(std::move(problem));
            }
            *slot = SettingsValues::Value{line.value, line.number};
            return {};
        });
    // The first failure, whether from the reader or from the callback, ends the read.
    if (!read.Ok()) {
        return Fail(read.Reason());
    }
    return settings;
}

// Every value of the file is checked, also those an option or the
// environment overrides: a mistake there would surface only later.
Result<void> CheckSettings(const SettingsValues& settings, const std::string& path) {
    // This order decides which bad value is reported when several are bad: "endpoints" first, then
    // the per-service keys.
    const std::pair<const std::optional<SettingsValues::Value>*, const char*> values[] = {
        {&settings.all, "endpoints"},
        {&settings.catalogue, "catalogue-url"},
        {&settings.status, "status-url"},
        {&settings.location, "location-url"}};
    for (const auto& [value, key] : values) {
        if (!value->has_value()) {
            continue;
        }
        // The normalized text is discarded here. Resolve normalizes the values it picks a second
        // time.
        if (const Result<std::string> normal = Endpoints::NormalizeBase((*value)->text);
            !normal.Ok()) {
            return Fail(Where(path, (*value)->line) + " (" + key + "): \"" + (*value)->text +
                        "\" is not a usable address: " + normal.Reason() + " (expected " +
                        std::string(kEndpointForm) + ")");
        }
    }
    return {};
}

// Drops the line number, keeping the text for the PerService inputs.
std::optional<std::string> Text(const std::optional<SettingsValues::Value>& value) {
    return value ? std::optional<std::string>(value->text) : std::nullopt;
}

}  // namespace

Result<std::string> Endpoints::NormalizeBase(std::string_view base) {
    const size_t scheme_end = base.find("://");
    if (scheme_end == std::string_view::npos) {
        return Fail("it does not start with http:// or https://");
    }
    const std::string scheme = ascii::Lower(base.substr(0, scheme_end));
    if (scheme != "http" && scheme != "https") {
        return Fail("the scheme must be http or https");
    }
    // The blank is searched across the whole value. A '#' or ';' after it points to a comment
    // written on the same line in the settings file.
    if (const size_t blank = base.find_first_of(" \t"); blank != std::string_view::npos) {
        return Fail(base.find_first_of("#;", blank) != std::string_view::npos
                        ? "it is followed by a comment: a comment must stand on a line of its own"
                        : "it holds a space");
    }
    const std::string_view rest = base.substr(scheme_end + 3);
    // The authority ends where a path, a query or a fragment starts.
    const size_t path_start = std::min(rest.find_first_of("/?#"), rest.size());
    const std::string_view authority = rest.substr(0, path_start);
    std::string_view path = rest.substr(path_start);
    if (authority.find('@') != std::string_view::npos) {
        return Fail("a user name or password cannot be given in the address");
    }
    std::string_view host = authority;
    std::optional<std::string_view> port;
    // For "[::1]:8080" the host is "[::1]" and the port is "8080". Without a ']' the whole
    // authority stays the host, and CheckHost reports the missing bracket.
    if (!authority.empty() && authority.front() == '[') {
        const size_t close = authority.find(']');
        if (close != std::string_view::npos) {
            host = authority.substr(0, close + 1);
            const std::string_view after = authority.substr(close + 1);
            if (!after.empty() && after.front() != ':') {
                return Fail("only :PORT may follow an IPv6 address");
            }
            if (!after.empty()) {
                port = after.substr(1);
            }
        }
    } else if (const size_t colon = authority.find(':'); colon != std::string_view::npos) {
        host = authority.substr(0, colon);
        port = authority.substr(colon + 1);
        // An unbracketed "fe80::1" splits at its first colon into host "fe80" and port ":1". The
        // second colon in the port identifies it as an IPv6 address.
        if (port->find(':') != std::string_view::npos) {
            return Fail("an IPv6 address must stand in brackets");
        }
    }
    if (Result<void> checked = CheckHost(host); !checked.Ok()) {
        return Fail(checked.Reason());
    }
    // "host:" gives an empty port, which CheckPort refuses.
    if (port) {
        if (Result<void> checked = CheckPort(*port); !checked.Ok()) {
            return Fail(checked.Reason());
        }
    }
    // Trailing slashes are removed so that Join never produces "//".
    while (!path.empty() && path.back() == '/') {
        path.remove_suffix(1);
    }
    if (Result<void> checked = CheckPathPrefix(path); !checked.Ok()) {
        return Fail(checked.Reason());
    }
    // The authority is lowered, port included, but the path keeps its case.
    return scheme + "://" + ascii::Lower(authority) + std::string(path);
}

Result<std::optional<std::string>> EndpointInputs::ReadSettingsFile(const std::string& path) {
    return SettingsFile::Read(path, kMaxSettingsSize);
}

EndpointInputs EndpointInputs::FromProcess(PerService command_line) {
    EndpointInputs inputs;
    inputs.command_line = std::move(command_line);
    // Empty counts as unset, as for XDG_CONFIG_HOME.
    if (const std::optional<std::string> value = EnvironmentVariable(std::string(kEnvironmentName));
        value && !value->empty()) {
        inputs.environment = *value;
    }
    // An empty default path means there is nowhere to look, so settings stays "no file" and no
    // error is raised.
    inputs.settings_path = SettingsFile::DefaultPath();
    if (!inputs.settings_path.empty()) {
        inputs.settings = ReadSettingsFile(inputs.settings_path);
    }
    return inputs;
}

ResolvedEndpoints ResolvedEndpoints::Resolve(const EndpointInputs& inputs) {
    ResolvedEndpoints result;
    // An unreadable settings file fails the whole resolution, even when other sources set every
    // service.
    if (!inputs.settings.Ok()) {
        result.endpoints = Fail(inputs.settings.Reason());
        return result;
    }
    // The name used in messages and origins when no path is known.
    const std::string file = inputs.settings_path.empty() ? "settings file" : inputs.settings_path;
    SettingsValues values;
    // Without a file, values stays empty and only the other sources and the defaults count.
    if (const std::optional<std::string>& text = inputs.settings.Value()) {
        Result<SettingsValues> read = ReadSettings(*text, file);
        if (!read.Ok()) {
            result.endpoints = Fail(read.Reason());
            return result;
        }
        // Every file value is checked before the choice, so a bad value that a stronger source
        // overrides is still reported.
        if (const Result<void> checked = CheckSettings(read.Value(), file); !checked.Ok()) {
            result.endpoints = Fail(checked.Reason());
            return result;
        }
        values = std::move(read).Value();
    }
    EndpointInputs::PerService settings{Text(values.all), Text(values.catalogue),
                                        Text(values.status), Text(values.location)};
    const EndpointInputs::PerService& line = inputs.command_line;
    // Strength per service: its own option, --endpoints, the environment variable, its own file
    // key, then the file's "endpoints". The environment sets all services at once, so it outranks
    // a per-service key in the file.
    auto choose = [&](const std::optional<std::string>& one_line, const std::string& line_name,
                      const std::optional<std::string>& one_file, const std::string& file_key,
                      std::string_view fallback) {
        return Choose({{{&one_line, line_name},
                        {&line.all, "--endpoints"},
                        {&inputs.environment, std::string(kEnvironmentName)},
                        {&one_file, file + " (" + file_key + ")"},
                        {&settings.all, file + " (endpoints)"}}},
                      fallback);
    };
    std::array<Choice, 3> choices = {
        choose(line.catalogue, "--catalogue-url", settings.catalogue, "catalogue-url",
               kCatalogueHost),
        choose(line.status, "--status-url", settings.status, "status-url", kStatusHost),
        choose(line.location, "--location-url", settings.location, "location-url", kLocationHost),
    };
    // Each picked value is normalized in place. The first bad one fails with its origin, and the
    // bases below are stored in normal form.
    for (Choice& choice : choices) {
        Result<std::string> normal = Endpoints::NormalizeBase(choice.value);
        if (!normal.Ok()) {
            result.endpoints = Fail(choice.origin + ": \"" + choice.value +
                                    "\" is not a usable address: " + normal.Reason() +
                                    " (expected " + std::string(kEndpointForm) + ")");
            return result;
        }
        choice.value = std::move(normal).Value();
    }
    result.catalogue_base = choices[0].value;
    result.status_base = choices[1].value;
    result.location_base = choices[2].value;
    result.catalogue_origin = choices[0].origin;
    result.status_origin = choices[1].origin;
    result.location_origin = choices[2].origin;
    result.endpoints = Build(result.catalogue_base, result.status_base, result.location_base);
    return result;
}

std::string ResolvedEndpoints::Describe() const {
    // The error line takes the place of the three service lines.
    if (!endpoints.Ok()) {
        return "  error: " + endpoints.Reason() + "\n";
    }
    return "  catalogue  " + catalogue_base + "  (from " + catalogue_origin + ")\n" +
           "  status     " + status_base + "  (from " + status_origin + ")\n" + "  location   " +
           location_base + "  (from " + location_origin + ")\n";
}

}  // namespace quillark
