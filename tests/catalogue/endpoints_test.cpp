#include "catalogue/endpoints.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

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
        {"http://host/with space", nullptr, "space"},
        {"http://host/with%", "http://host/with%", nullptr},
        {"http://host/a\"b", nullptr, "path"},
        {"http://host:8080?x=1", nullptr, "query"},
        {"http://host:8080#top", nullptr, "fragment"},
        {"http://host:8080 # the mirror", nullptr, "comment"},
        {"http://host:8080 ; the mirror", nullptr, "comment"},
    };
    for (const Case& c : cases) {
        const Result<std::string> normal = Endpoints::NormalizeBase(c.value);
        if (c.normal != nullptr) {
            ASSERT_TRUE(normal.Ok()) << c.value << ": " << normal.Reason();
            EXPECT_EQ(normal.Value(), c.normal) << c.value;
        } else {
            ASSERT_FALSE(normal.Ok()) << c.value << " gave " << normal.Value();
            EXPECT_NE(normal.Reason().find(c.why), std::string::npos)
                << c.value << ": " << normal.Reason();
        }
    }
}

TEST(Endpoints, PrefixAndPortCarryIntoEveryResource) {
    EndpointInputs inputs;
    inputs.command_line.all = "https://[::1]:8443/mirror/";
    const Result<Endpoints> endpoints = ResolvedEndpoints::Resolve(inputs).endpoints;
    ASSERT_TRUE(endpoints.Ok());
    EXPECT_EQ(endpoints.Value().catalogue, "https://[::1]:8443/mirror/lol/box/gameserver.json");
    EXPECT_EQ(endpoints.Value().location_prefix,
              "https://[::1]:8443/mirror/service/getIpInfo.php?ip=");
    EXPECT_EQ(endpoints.Value().status_query.rfind("https://[::1]:8443/mirror/", 0), 0u);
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
    ASSERT_TRUE(resolved.endpoints.Ok()) << resolved.endpoints.Reason();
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
    ASSERT_TRUE(built_in.endpoints.Ok());
    EXPECT_EQ(built_in.endpoints.Value().catalogue,
              built_in.catalogue_base + "/lol/box/gameserver.json");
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
        {bad_file_value, "/cfg/quillark.ini, line 2 (catalogue-url): \"ftp://x\""},
        {unknown_key, "/cfg/quillark.ini, line 1: unknown key \"catalog-url\""},
        {no_equals, "/cfg/quillark.ini, line 3: expected KEY = VALUE"},
    };
    for (const Case& c : cases) {
        const ResolvedEndpoints resolved = ResolvedEndpoints::Resolve(c.inputs);
        ASSERT_FALSE(resolved.endpoints.Ok()) << c.names;
        EXPECT_EQ(resolved.endpoints.Reason().rfind(c.names, 0), 0u) << resolved.endpoints.Reason();
    }
    // A refused value shows the accepted form.
    EXPECT_NE(ResolvedEndpoints::Resolve(bad_environment).endpoints.Reason().find(kEndpointForm),
              std::string::npos);
}

TEST(ResolvedEndpoints, SettingsTextIsReadStrictly) {
    struct Case {
        const char* text;
        const char* error;  // the start of the error; nullptr: accepted
    };
    const Case cases[] = {
        {"\xEF\xBB\xBF[endpoints]\ncatalogue-url = http://a.example\n", nullptr},
        {"; a comment\n# another\n[Endpoints]\r\nendpoints=http://a.example\r\n", nullptr},
        {"[endpoints]\nstatus-url = http://a.example\n\nSTATUS-URL = http://b.example\n",
         "/cfg/quillark.ini, line 4: \"status-url\" is given twice, on lines 2 and 4"},
        {"[other]\nkey = 1\n[other]\nkey = 2\n[endpoints]\nendpoints = http://a.example\n",
         nullptr},
        {"[endpoints]\ncatalogue-url = http://a.example:8080 # our mirror\n",
         "/cfg/quillark.ini, line 2 (catalogue-url): \"http://a.example:8080 # our mirror\" is "
         "not a usable address: it is followed by a comment"},
        {"[endpoints]\nlocation-url = http://a.example:8080?ip=\n",
         "/cfg/quillark.ini, line 2 (location-url): \"http://a.example:8080?ip=\" is not a "
         "usable address: the address may not hold a query"},
        {"[endpoints\n", "/cfg/quillark.ini, line 1: a section name needs its closing ']'"},
    };
    for (const Case& c : cases) {
        EndpointInputs inputs;
        inputs.settings_path = "/cfg/quillark.ini";
        inputs.settings = c.text;
        const ResolvedEndpoints resolved = ResolvedEndpoints::Resolve(inputs);
        if (c.error == nullptr) {
            EXPECT_TRUE(resolved.endpoints.Ok()) << c.text << ": " << resolved.endpoints.Reason();
            EXPECT_EQ(resolved.catalogue_base, "http://a.example") << c.text;
        } else {
            ASSERT_FALSE(resolved.endpoints.Ok()) << c.text;
            EXPECT_EQ(resolved.endpoints.Reason().rfind(c.error, 0), 0u)
                << resolved.endpoints.Reason();
        }
    }
}

TEST(ResolvedEndpoints, AnOverriddenSettingIsCheckedAllTheSame) {
    EndpointInputs inputs;
    inputs.settings_path = "/cfg/quillark.ini";
    inputs.settings = "[endpoints]\nstatus-url = http://host:99999\n";
    inputs.command_line.all = "http://127.0.0.1:8080";
    const ResolvedEndpoints resolved = ResolvedEndpoints::Resolve(inputs);
    ASSERT_FALSE(resolved.endpoints.Ok());
    EXPECT_EQ(resolved.endpoints.Reason().rfind("/cfg/quillark.ini, line 2 (status-url)", 0), 0u)
        << resolved.endpoints.Reason();
}

// A folder of the test's own, removed with everything in it.
class SettingsFolder : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = ::testing::TempDir() + "quillark_settings_XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    std::string Path(const std::string& name) const { return folder_ + "/" + name; }

    std::string folder_;
};

TEST_F(SettingsFolder, WhatCannotBeReadIsAnErrorNamingThePathNeverAHang) {
    std::ofstream(Path("plain.ini")) << "[endpoints]\nendpoints = http://a.example\n";
    std::filesystem::create_directory(Path("folder.ini"));
    ASSERT_EQ(mkfifo(Path("fifo.ini").c_str(), 0600), 0);
    std::filesystem::create_symlink("/dev/zero", Path("zero.ini"));
    std::filesystem::create_symlink(Path("absent.ini"), Path("dangling.ini"));
    std::ofstream(Path("big.ini")) << std::string(EndpointInputs::kMaxSettingsSize + 1, '#');
    std::ofstream(Path("full.ini")) << std::string(EndpointInputs::kMaxSettingsSize, ';');
    const struct {
        const char* name;
        bool has_text;
        const char* error;  // "" for none
    } cases[] = {
        {"plain.ini", true, ""},
        {"absent.ini", false, ""},
        {"dangling.ini", false, ""},
        {"folder.ini", false, "not a regular file"},
        {"fifo.ini", false, "not a regular file"},
        {"zero.ini", false, "not a regular file"},
        {"big.ini", false, "larger than 1 MiB"},
        {"full.ini", true, ""},
    };
    for (const auto& c : cases) {
        const Result<std::optional<std::string>> text =
            EndpointInputs::ReadSettingsFile(Path(c.name));
        ASSERT_EQ(text.Ok(), *c.error == '\0') << c.name;
        if (text.Ok()) {
            EXPECT_EQ(text.Value().has_value(), c.has_text) << c.name;
        } else {
            EXPECT_EQ(text.Reason().rfind(Path(c.name) + ": ", 0), 0u) << text.Reason();
            EXPECT_NE(text.Reason().find(c.error), std::string::npos) << text.Reason();
        }
    }
}

TEST_F(SettingsFolder, AnUnreadableFileIsAnError) {
    if (geteuid() == 0) {
        GTEST_SKIP() << "root reads a file whatever its mode";
    }
    std::ofstream(Path("locked.ini")) << "[endpoints]\n";
    std::filesystem::permissions(Path("locked.ini"), std::filesystem::perms::none);
    const Result<std::optional<std::string>> text =
        EndpointInputs::ReadSettingsFile(Path("locked.ini"));
    ASSERT_FALSE(text.Ok());
    EXPECT_NE(text.Reason().find("cannot be read: Permission denied"), std::string::npos)
        << text.Reason();
}

TEST_F(SettingsFolder, ARelativeConfigHomeIsIgnoredForTheOneInHome) {
    // setenv in a test of its own process; restored at the end.
    const char* saved_home = std::getenv("HOME");
    const char* saved_config = std::getenv("XDG_CONFIG_HOME");
    const std::string old_home = saved_home != nullptr ? saved_home : "";
    const std::optional<std::string> old_config =
        saved_config != nullptr ? std::optional<std::string>(saved_config) : std::nullopt;
    std::filesystem::create_directories(Path(".config/quillark"));
    std::ofstream(Path(".config/quillark/quillark.ini"))
        << "[endpoints]\nendpoints = http://home.example\n";
    setenv("HOME", folder_.c_str(), 1);
    const struct {
        const char* config_home;
        std::string path;
    } cases[] = {
        {"relative/config", Path(".config/quillark/quillark.ini")},
        {"", Path(".config/quillark/quillark.ini")},
        {"/nonexistent-config", "/nonexistent-config/quillark/quillark.ini"},
    };
    for (const auto& c : cases) {
        setenv("XDG_CONFIG_HOME", c.config_home, 1);
        const EndpointInputs inputs = EndpointInputs::FromProcess({});
        EXPECT_EQ(inputs.settings_path, c.path) << c.config_home;
        ASSERT_TRUE(inputs.settings.Ok()) << inputs.settings.Reason();
        EXPECT_EQ(inputs.settings.Value().has_value(), c.path.starts_with(folder_))
            << c.config_home;
    }
    setenv("HOME", old_home.c_str(), 1);
    if (old_config) {
        setenv("XDG_CONFIG_HOME", old_config->c_str(), 1);
    } else {
        unsetenv("XDG_CONFIG_HOME");
    }
}

}  // namespace
}  // namespace quillark
