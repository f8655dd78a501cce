#include "catalogue/endpoints.h"

#include <gtest/gtest.h>

namespace quillark {
namespace {

TEST(Endpoints, AcceptsUsableBasesAndRefusesTheRestSayingWhy) {
    struct Case {
        const char* value;
        const char* normal;  // nullptr: refused
        const char* why;     // part of the reason given for a refused value
    };
    const Case cases[] = {
        {"http://127.0.0.1", "http://127.0.0.1", nullptr},
        {"http://127.0.0.1:8080/", "http://127.0.0.1:8080", nullptr},
        {"HTTPS://Mirror.Example.org", "https://mirror.example.org", nullptr},
        {"https://mirror.example/quillark/v1//", "https://mirror.example/quillark/v1", nullptr},
        {"http://[::1]:8080", "http://[::1]:8080", nullptr},
        {"http://[fe80::1%25eth0]", nullptr, "not an IPv6 address"},
        {"http://[2001:db8::7]/prefix", "http://[2001:db8::7]/prefix", nullptr},
        {"http://localhost:65535", "http://localhost:65535", nullptr},
        {"http://a-b.c1:1/p%20q", "http://a-b.c1:1/p%20q", nullptr},
        {"", nullptr, "http:// or https://"},
        {"127.0.0.1:8080", nullptr, "http:// or https://"},
        {"ftp://x", nullptr, "scheme must be http or https"},
        {"http://", nullptr, "host is missing"},
        {"http://:8080", nullptr, "host is missing"},
        {"http://host:", nullptr, "port"},
        {"http://host:0", nullptr, "port"},
        {"http://host:99999", nullptr, "port"},
        {"http://host:80x", nullptr, "port"},
        {"http://::1", nullptr, "brackets"},
        {"http://[::1", nullptr, "closing bracket"},
        {"http://[::1]x", nullptr, "only :PORT"},
        {"http://[not-v6]", nullptr, "not an IPv6 address"},
        {"http://127.1", nullptr, "dotted IPv4"},
        {"http://256.0.0.1", nullptr, "dotted IPv4"},
        {"http://-bad.example", nullptr, "host name"},
        {"http://bad..example", nullptr, "host name"},
        {"http://under_score", nullptr, "host name"},
        {"http://user:secret@host", nullptr, "user name or password"},
        {"http://host/path?x=1", nullptr, "query"},
        {"http://host/a#frag", nullptr, "fragment"},
        {"http://host/with space", nullptr, "path"},
    };
    for (const Case& c : cases) {
        std::string why;
        const std::optional<std::string> normal = Endpoints::NormalizeBase(c.value, &why);
        if (c.normal != nullptr) {
            ASSERT_TRUE(normal.has_value()) << c.value << ": " << why;
            EXPECT_EQ(*normal, c.normal) << c.value;
        } else {
            EXPECT_FALSE(normal.has_value()) << c.value << " gave " << normal.value_or("");
            EXPECT_NE(why.find(c.why), std::string::npos) << c.value << ": " << why;
        }
    }
}

TEST(Endpoints, PrefixAndPortCarryIntoEveryResource) {
    const std::optional<Endpoints> endpoints = Endpoints::WithBase("https://[::1]:8443/mirror/");
    ASSERT_TRUE(endpoints.has_value());
    EXPECT_EQ(endpoints->catalogue, "https://[::1]:8443/mirror/lol/box/gameserver.json");
    EXPECT_EQ(endpoints->location_prefix, "https://[::1]:8443/mirror/service/getIpInfo.php?ip=");
    EXPECT_EQ(endpoints->status_query.rfind("https://[::1]:8443/mirror/", 0), 0u);
}

TEST(ResolvedEndpoints, EachServiceTakesTheStrongestSourceAndNamesIt) {
    EndpointInputs inputs;
    inputs.settings_path = "/cfg/quillark.ini";
    inputs.settings =
        "# comment\n"
        "[endpoints]\n"
        "endpoints = http://file-all.example\n"
        "location-url = http://file-location.example\n"
        "[other]\n"
        "whatever = ignored\n";
    inputs.environment = "http://env.example:81";
    inputs.command_line.catalogue = "http://127.0.0.1:9000/c";

    const ResolvedEndpoints resolved = ResolvedEndpoints::Resolve(inputs);
    ASSERT_TRUE(resolved.endpoints.has_value()) << resolved.error;
    EXPECT_EQ(resolved.catalogue_base, "http://127.0.0.1:9000/c");
    EXPECT_EQ(resolved.catalogue_origin, "--catalogue-url");
    EXPECT_EQ(resolved.status_base, "http://env.example:81");
    EXPECT_EQ(resolved.status_origin, "QUILLARK_ENDPOINTS");
    // The environment's value for every service beats the file's, even the
    // file's value for this one service.
    EXPECT_EQ(resolved.location_base, "http://env.example:81");

    inputs.environment.reset();
    const ResolvedEndpoints from_file = ResolvedEndpoints::Resolve(inputs);
    EXPECT_EQ(from_file.location_base, "http://file-location.example");
    EXPECT_EQ(from_file.location_origin, "/cfg/quillark.ini (location-url)");
    EXPECT_EQ(from_file.status_origin, "/cfg/quillark.ini (endpoints)");
    EXPECT_NE(from_file.Describe().find("http://file-location.example  (from /cfg/quillark.ini"),
              std::string::npos)
        << from_file.Describe();

    const ResolvedEndpoints built_in = ResolvedEndpoints::Resolve(EndpointInputs{});
    ASSERT_TRUE(built_in.endpoints.has_value());
    EXPECT_EQ(built_in.endpoints->catalogue, Endpoints::Default().catalogue);
    EXPECT_EQ(built_in.catalogue_origin, "built-in");
}

TEST(ResolvedEndpoints, AnUnusableValueIsAnErrorNeverTheDefaults) {
    struct Case {
        EndpointInputs inputs;
        const char* names;  // the error names where the value came from
    };
    EndpointInputs bad_environment;
    bad_environment.environment = "https://";
    EndpointInputs bad_option;
    bad_option.command_line.status = "http://host:99999";
    EndpointInputs bad_file_value;
    bad_file_value.settings_path = "/cfg/quillark.ini";
    bad_file_value.settings = "[endpoints]\ncatalogue-url = ftp://x\n";
    EndpointInputs unknown_key;
    unknown_key.settings_path = "/cfg/quillark.ini";
    unknown_key.settings = "catalog-url = http://x\n";
    EndpointInputs no_equals;
    no_equals.settings_path = "/cfg/quillark.ini";
    no_equals.settings = "[endpoints]\n\nhttp://x\n";
    const Case cases[] = {
        {bad_environment, "QUILLARK_ENDPOINTS: \"https://\""},
        {bad_option, "--status-url: \"http://host:99999\""},
        {bad_file_value, "/cfg/quillark.ini (catalogue-url): \"ftp://x\""},
        {unknown_key, "/cfg/quillark.ini, line 1: unknown key \"catalog-url\""},
        {no_equals, "/cfg/quillark.ini, line 3: expected KEY = VALUE"},
    };
    for (const Case& c : cases) {
        const ResolvedEndpoints resolved = ResolvedEndpoints::Resolve(c.inputs);
        EXPECT_FALSE(resolved.endpoints.has_value()) << c.names;
        EXPECT_EQ(resolved.error.rfind(c.names, 0), 0u) << resolved.error;
    }
    // A refused value shows the accepted form.
    EXPECT_NE(ResolvedEndpoints::Resolve(bad_environment).error.find(kEndpointForm),
              std::string::npos);
}

}  // namespace
}  // namespace quillark
