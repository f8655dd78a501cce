#include "cli/headless_options.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>
#include <charconv>

namespace quillark {
namespace {

constexpr size_t kMaxHostLength = 253;

bool ParsePort(std::string_view text, int& port) {
    int value = -1;
    const auto [end, code] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || code != std::errc() || end != text.data() + text.size() || value < 0 ||
        value > 65535) {
        return false;
    }
    port = value;
    return true;
}

bool IsIpv6(const std::string& text) {
    in6_addr address{};
    return inet_pton(AF_INET6, text.c_str(), &address) == 1;
}

// A dotted IPv4 address or a host name (letters, digits, dots and hyphens).
bool IsHost(const std::string& text) {
    in_addr address{};
    if (inet_pton(AF_INET, text.c_str(), &address) == 1) {
        return true;
    }
    return !text.empty() && text.size() <= kMaxHostLength && text.front() != '-' &&
           std::all_of(text.begin(), text.end(), [](char c) {
               return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '.' || c == '-';
           });
}

}  // namespace

std::string HeadlessOptions::ServeAddress::HostAndPort() const {
    const bool ipv6 = host.find(':') != std::string::npos;
    return (ipv6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

bool HeadlessOptions::ParseServeAddress(const std::string& text, ServeAddress& address,
                                        std::string& error) {
    const std::string usage =
        "--serve takes [HOST:]PORT, PORT from 0 to 65535 (0 for any free one) and HOST an "
        "address or a name ([::1] for IPv6), not \"" +
        text + "\"";
    std::string host = "127.0.0.1";
    std::string port = text;
    if (text.starts_with("[")) {
        const size_t close = text.find("]:");
        if (close == std::string::npos || !IsIpv6(text.substr(1, close - 1))) {
            error = usage;
            return false;
        }
        host = text.substr(1, close - 1);
        port = text.substr(close + 2);
    } else if (const size_t colon = text.rfind(':'); colon != std::string::npos) {
        if (text.find(':') != colon) {
            error =
                "--serve: write an IPv6 address in brackets, as [::1]:9100, not \"" + text + "\"";
            return false;
        }
        if (colon != 0) {
            host = text.substr(0, colon);
        }
        port = text.substr(colon + 1);
        if (!IsHost(host)) {
            error = usage;
            return false;
        }
    }
    if (!ParsePort(port, address.port)) {
        error = usage;
        return false;
    }
    address.host = host;
    return true;
}

std::string HeadlessOptions::HelpText(const ResolvedEndpoints& endpoints) {
    return "usage: quillark-cli [--once | --interval SECONDS] [--format table|tsv|json]\n"
           "                    [--endpoints URL] [--catalogue-url URL] [--status-url URL]\n"
           "                    [--location-url URL]\n"
           "       quillark-cli --serve [HOST:]PORT [--interval SECONDS] [--endpoints URL] ...\n"
           "       quillark --headless [options as for quillark-cli]\n"
           "       quillark [--screenshot FILE] [--endpoints URL] [--catalogue-url URL] ...\n"
           "\n"
           "Lists every server region with its host, address, latency, state and location.\n"
           "\n"
           "  --headless          (quillark) run without a window, as quillark-cli does\n"
           "  --once              wait for the first test pass to finish, print, and exit\n"
           "                      (exit 3 when the server catalogue could not be loaded,\n"
           "                      4 when not one region could be measured: no address,\n"
           "                      no right to send echoes, a resource limit)\n"
           "  --interval SECONDS  repeat a test pass every SECONDS (default 10)\n"
           "  --format FORMAT     table (default), tsv (one line per row: picture, colour,\n"
           "                      seven cells) or json (the cells, and each region's echo\n"
           "                      statistics and state changes since the start)\n"
           "  --serve [HOST:]PORT print no list: run a test pass every interval and serve\n"
           "                      the statistics as Prometheus metrics at\n"
           "                      http://HOST:PORT/metrics until SIGINT or SIGTERM (HOST\n"
           "                      defaults to 127.0.0.1, [::1] for IPv6; PORT 0 picks a\n"
           "                      free one). Prints \"listening on URL\" first; a port that\n"
           "                      cannot be used ends it with exit 2\n"
           "  --screenshot FILE   open the window, save it as FILE (PNG) once the first\n"
           "                      test pass has finished, and exit\n"
           "  --endpoints URL     read every service from URL\n"
           "  --catalogue-url URL read the server catalogue from URL\n"
           "  --status-url URL    read the region status from URL\n"
           "  --location-url URL  read IP locations from URL\n"
           "  --help              this text\n"
           "\n"
           "A URL has the form " +
           std::string(kEndpointForm) +
           ".\n"
           "Each service's address comes from, in this order: its own option, --endpoints,\n"
           "the QUILLARK_ENDPOINTS environment variable, the settings file's catalogue-url,\n"
           "status-url or location-url key, its endpoints key, the built-in address.\n"
           "The settings file is $XDG_CONFIG_HOME/quillark/quillark.ini (default\n"
           "~/.config/quillark/quillark.ini), keys in an [endpoints] section.\n"
           "\n"
           "Endpoints in use:\n" +
           endpoints.Describe();
}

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

bool HeadlessOptions::Parse(const std::vector<std::string>& args, HeadlessOptions& options,
                            std::string& error) {
    bool interval_given = false;
    bool format_given = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        auto next = [&](std::string& value) {
            if (i + 1 >= args.size()) {
                error = arg + " needs a value";
                return false;
            }
            value = args[++i];
            return true;
        };
        std::string value;
        if (arg == "--headless") {
            continue;
        } else if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (arg == "--once") {
            options.once = true;
        } else if (arg == "--interval") {
            if (!next(value)) {
                return false;
            }
            int seconds = 0;
            auto [end, code] = std::from_chars(value.data(), value.data() + value.size(), seconds);
            if (code != std::errc() || end != value.data() + value.size() || seconds < 1 ||
                seconds > 86400) {
                error = "--interval takes a whole number of seconds from 1 to 86400, not \"" +
                        value + "\"";
                return false;
            }
            options.interval_seconds = seconds;
            interval_given = true;
        } else if (arg == "--format") {
            if (!next(value)) {
                return false;
            }
            if (value == "table") {
                options.format = Format::kTable;
            } else if (value == "tsv") {
                options.format = Format::kTsv;
            } else if (value == "json") {
                options.format = Format::kJson;
            } else {
                error = "--format takes table, tsv or json, not \"" + value + "\"";
                return false;
            }
            format_given = true;
        } else if (arg == "--serve") {
            ServeAddress address;
            if (!next(value) || !ParseServeAddress(value, address, error)) {
                return false;
            }
            options.serve = address;
        } else if (std::optional<std::string>* endpoint = EndpointOption(arg, options.endpoints)) {
            if (!next(value)) {
                return false;
            }
            *endpoint = value;
        } else if (arg == "--screenshot") {
            error = "--screenshot needs the window: leave out --headless";
            return false;
        } else {
            error = "unknown argument: " + arg;
            return false;
        }
    }
    if (options.once && interval_given) {
        error = "--once and --interval exclude each other: --once runs a single pass";
        return false;
    }
    if (options.serve && options.once) {
        error = "--serve and --once exclude each other: --serve runs until stopped";
        return false;
    }
    if (options.serve && format_given) {
        error = "--serve and --format exclude each other: --serve prints no list";
        return false;
    }
    return true;
}

}  // namespace quillark
