#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "support/result.h"

namespace quillark {

// The five web resources the program reads, as full URLs. The paths below a
// service's base are fixed by the services; each service's base
// ("http[s]://HOST[:PORT][/PREFIX]") can be replaced, for a mirror, the tests
// or the demo.
struct Endpoints {
    std::string catalogue;        // region catalogue (JSON array)
    std::string status_script;    // region names, ids and state labels (script)
    std::string status_query;     // region id -> state code
    std::string server_select;    // shut-down regions (script)
    std::string location_prefix;  // IP location; the dotted address is appended

    // "scheme://host[:port][/prefix]" with the scheme in lower case and no
    // trailing slash, or a failure saying what is wrong.
    static Result<std::string> NormalizeBase(std::string_view base);
};

// The accepted form of a base address, for messages.
inline constexpr std::string_view kEndpointForm =
    "http[s]://HOST[:PORT][/PREFIX], e.g. http://127.0.0.1:8080, https://mirror.example/quillark "
    "or http://[::1]:8080";

// Where the services' addresses may be set, from the strongest to the weakest:
// the command line, the environment, the settings file, the built-in default.
// A value for one service beats a value for all of them from the same place.
struct EndpointInputs {
    struct PerService {
        std::optional<std::string> all;  // every service
        std::optional<std::string> catalogue;
        std::optional<std::string> status;
        std::optional<std::string> location;
    };

    // A larger settings file is refused: no one writes that much by hand.
    static constexpr size_t kMaxSettingsSize = size_t{1024} * 1024;

    PerService command_line;                 // --endpoints, --catalogue-url, ...
    std::optional<std::string> environment;  // QUILLARK_ENDPOINTS
    std::string settings_path;               // where the settings file is looked for
    // Its text, nothing when there is no file, or why it exists but cannot be used.
    Result<std::optional<std::string>> settings = std::nullopt;

    // The environment and the settings file of this process:
    // $XDG_CONFIG_HOME/quillark/quillark.ini, ~/.config/quillark/quillark.ini
    // when XDG_CONFIG_HOME is unset, empty or relative.
    static EndpointInputs FromProcess(PerService command_line);
    // The text of the settings file at `path`, or nothing when there is
    // none; a failure (naming the path) when something is there but
    // unreadable, not a regular file or larger than kMaxSettingsSize.
    static Result<std::optional<std::string>> ReadSettingsFile(const std::string& path);
};

// The endpoints in use and where each service's address came from, or the
// reason no endpoints can be used. Texts are UTF-8 (they quote the user's own
// values, which arrive in UTF-8 from the command line, environment and file).
struct ResolvedEndpoints {
    Result<Endpoints> endpoints = Fail("the endpoints have not been resolved");

    std::string catalogue_base;
    std::string status_base;
    std::string location_base;
    std::string catalogue_origin;  // e.g. "--catalogue-url", "QUILLARK_ENDPOINTS", "built-in"
    std::string status_origin;
    std::string location_origin;

    // Never falls back to the defaults when a value or the settings file is
    // unusable; every value of the settings file is checked, also those
    // overridden.
    static ResolvedEndpoints Resolve(const EndpointInputs& inputs);
    // Lines for --help: each service's base and where it came from.
    std::string Describe() const;
};

}  // namespace quillark
