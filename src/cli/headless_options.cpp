#include "cli/headless_options.h"

#include <charconv>

namespace quillark {

std::string HeadlessOptions::HelpText(const ResolvedEndpoints& endpoints) {
    return "usage: quillark-cli [--once | --interval SECONDS] [--format table|tsv|json]\n"
           "                    [--endpoints URL] [--catalogue-url URL] [--status-url URL]\n"
           "                    [--location-url URL]\n"
           "       quillark --headless [options as for quillark-cli]\n"
           "       quillark [--screenshot FILE] [--endpoints URL] [--catalogue-url URL] ...\n"
           "\n"
           "Lists every server region with its host, address, latency, state and location.\n"
           "\n"
           "  --headless          (quillark) run without a window, as quillark-cli does\n"
           "  --once              wait for the first test pass to finish, print, and exit\n"
           "                      (exit 3 when the server catalogue could not be loaded)\n"
           "  --interval SECONDS  repeat a test pass every SECONDS (default 10)\n"
           "  --format FORMAT     table (default), tsv (one line per row: picture, colour,\n"
           "                      seven cells) or json\n"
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
    return arg == "--once" || arg == "--interval" || arg == "--format";
}

bool HeadlessOptions::Parse(const std::vector<std::string>& args, HeadlessOptions& options,
                            std::string& error) {
    bool interval_given = false;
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
    return true;
}

}  // namespace quillark
