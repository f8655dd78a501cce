/*
 * Each test builds regions and program state, renders them with MetricsExposition::Render and
 * hands the page to an external checker script, whose JSON reading of the families is then
 * searched sample by sample. Region builds a region summary from a RegionHistory filled with
 * chosen round-trip times, losses and failures, so the expected counts, buckets and sums can be
 * worked out by hand. Other tests cover how Collect picks rows from a board and a history, how
 * label values are escaped, how clashing label sets are kept apart, the probe label, and how
 * single values are spelled.
 */
#include "cli/metrics_exposition.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>

#include "board/server_list_columns.h"
#include "history/session_history.h"

namespace quillark {
namespace {

using Json = nlohmann::json;

// The strict checker's reading of `text` (see check_exposition.py): every
// family with its samples. Fails the test with the checker's reasons when the
// text is not valid.
Json CheckedFamilies(const std::string& text) {
    // mkstemp replaces the trailing XXXXXX in place, so the buffer must be writable and keep that
    // suffix; only the unique name is needed, which is why the descriptor is closed and the file
    // reopened as a stream.
    std::string path = ::testing::TempDir() + "metrics_XXXXXX";
    const int fd = mkstemp(path.data());
    EXPECT_NE(fd, -1);
    close(fd);
    // The temporary stream is flushed and closed at the end of this statement, so the whole page
    // is on disk before the checker runs.
    std::ofstream(path, std::ios::binary) << text;
    const std::string command =
        QUILLARK_SOURCE_DIR "/tests/cli/check_exposition.py '" + path + "' 2>&1";
    std::string output;
    if (std::FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        // Reads until fread returns 0, at end of output or on a read error.
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
            output.append(buffer, n);
        }
        // pclose returns the child's wait status, which WIFEXITED and WEXITSTATUS decode; any
        // nonzero exit fails the test with the checker's output and the page.
        const int status = pclose(pipe);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output << "\n" << text;
    }
    unlink(path.c_str());
    // With exceptions off, output that is not JSON gives a discarded value instead of throwing;
    // the empty array then makes every lookup return null.
    const Json parsed = Json::parse(output, nullptr, false);
    return parsed.is_discarded() ? Json::array() : parsed["families"];
}

// The value of the sample `name` whose labels include `labels`; NaN and the
// infinities as the checker writes them ("NaN", "+Inf").
Json Value(const Json& families, const std::string& name, const Json& labels) {
    // The first sample that matches is returned; the requested labels only need to be a subset, so
    // labels the sample carries beyond them are ignored.
    for (const Json& family : families) {
        for (const Json& sample : family["samples"]) {
            bool matches = sample["name"] == name;
            for (const auto& [key, value] : labels.items()) {
                // A label missing from the sample reads as "", so asking for a key with an empty
                // value also matches samples that lack that key.
                matches = matches && sample["labels"].value(key, "") == value;
            }
            if (matches) {
                return sample["value"];
            }
        }
    }
    // The caller sees null when nothing matched; EXPECT_EQ against a number then fails, while
    // get<double>() on null throws and fails the test.
    return nullptr;
}

// A region with one echo per entry of `rtts_ms` (-1: a loss; -2: an echo
// that could not be sent; -3: a host that did not resolve).
MetricsRegion Region(const std::string& server, const std::string& host, std::vector<int> rtts_ms,
                     const std::string& state) {
    RegionHistory history;
    for (const int rtt : rtts_ms) {
        // Negative codes are stored as -1; the fourth field is true for answered echoes and losses
        // (-1) and false for -2 and -3, so {-1, -2, -1, -3, -3} gives two trues and three falses.
        LatencySample sample{std::chrono::system_clock::time_point(), rtt < 0 ? -1 : rtt, state,
                             rtt >= -1};
        sample.unresolved = rtt == -3;
        history.Add(RowId{1}, sample);
    }
    // Every region built here has the same region label and every echo is added under RowId{1}.
    MetricsRegion region{server, "祖安", host, {}};
    // Statistics, buckets and sum all come from the same history, so the rendered families agree
    // with each other.
    region.summary.statistics = history.Statistics();
    region.summary.buckets = history.BucketCounts();
    region.summary.rtt_sum_seconds = history.RttSumSeconds();
    region.summary.current_state = state;
    return region;
}

// Timestamps and sources stay default-constructed; the fixed version is what the build_info checks
// look for.
MetricsProgram AfterPasses(std::uint64_t passes) {
    MetricsProgram program;
    program.passes = passes;
    program.version = "1.2.3";
    return program;
}

// First region: sent 6 (5 answered plus 1 loss), received 5. Second region: sent 2 (the two -1
// losses), not sent 3 (one -2 and two -3), resolve failures 2, and nothing answered.
TEST(MetricsExposition, EveryFamilyParsesWithTheRegionsCountsAndTimes) {
    // 4 ms and 5 ms fall in le="0.005", 300 ms in "0.32", 20 s above every
    // bound; one loss, and the last echo answered. The second region never
    // answered.
    const std::vector<MetricsRegion> regions = {
        Region("电信01区", "127.0.0.1", {4, 5, -1, 300, 20000, 6}, "正常"),
        Region("电信02区", "127.0.0.2", {-1, -2, -1, -3, -3}, "维护")};
    const Json families = CheckedFamilies(MetricsExposition::Render(regions, AfterPasses(6)));

    // Comparing name/type pairs as a vector pins the order of families as well as their types, and
    // each family must have a non-empty help text.
    std::vector<std::pair<std::string, std::string>> kinds;
    for (const Json& family : families) {
        kinds.emplace_back(family["name"], family["type"]);
        EXPECT_FALSE(family["help"].get<std::string>().empty()) << family["name"];
    }
    const std::vector<std::pair<std::string, std::string>> expected_kinds = {
        {"quillark_probe_rtt_seconds", "histogram"},
        {"quillark_probe_sent_total", "counter"},
        {"quillark_probe_received_total", "counter"},
        {"quillark_probe_not_sent_total", "counter"},
        {"quillark_echoes_lost_total", "counter"},
        {"quillark_resolve_failures_total", "counter"},
        {"quillark_probe_last_rtt_seconds", "gauge"},
        {"quillark_probe_jitter_seconds", "gauge"},
        {"quillark_region_state", "gauge"},
        {"quillark_passes_total", "counter"},
        {"quillark_last_pass_timestamp_seconds", "gauge"},
        {"quillark_source_up", "gauge"},
        {"quillark_source_last_success_timestamp_seconds", "gauge"},
        {"quillark_build_info", "gauge"}};
    EXPECT_EQ(kinds, expected_kinds);

    const Json first = {{"server", "电信01区"}, {"region", "祖安"}, {"host", "127.0.0.1"}};
    const Json second = {{"server", "电信02区"}, {"region", "祖安"}, {"host", "127.0.0.2"}};
    // Buckets are cumulative: 4 and 5 ms give 2 at 0.005, 6 ms makes 3 from 0.01, 300 ms makes 4
    // from 0.32, and 20000 ms is counted only in +Inf, giving 5.
    const std::pair<const char*, int> buckets[] = {
        {"0.005", 2}, {"0.01", 3}, {"0.02", 3}, {"0.04", 3}, {"0.08", 3},  {"0.16", 3}, {"0.32", 4},
        {"0.64", 4},  {"1.28", 4}, {"2.56", 4}, {"5.12", 4}, {"10.24", 4}, {"+Inf", 5},
    };
    for (const auto& [le, count] : buckets) {
        Json labels = first;
        labels["le"] = le;
        EXPECT_EQ(Value(families, "quillark_probe_rtt_seconds_bucket", labels), count) << le;
    }
    // 0.004 + 0.005 + 0.3 + 20 + 0.006 = 20.315 seconds; the loss adds nothing.
    EXPECT_DOUBLE_EQ(Value(families, "quillark_probe_rtt_seconds_sum", first).get<double>(),
                     20.315);
    EXPECT_EQ(Value(families, "quillark_probe_rtt_seconds_count", first), 5);
    EXPECT_EQ(Value(families, "quillark_probe_sent_total", first), 6);
    EXPECT_EQ(Value(families, "quillark_probe_received_total", first), 5);
    EXPECT_DOUBLE_EQ(Value(families, "quillark_probe_last_rtt_seconds", first).get<double>(),
                     0.006);
    EXPECT_DOUBLE_EQ(Value(families, "quillark_probe_jitter_seconds", first).get<double>(),
                     regions[0].summary.statistics.jitter_ms / 1000.0);
    // Without this check a zero jitter would pass the equality above trivially.
    EXPECT_GT(regions[0].summary.statistics.jitter_ms, 0.0);
    Json state = first;
    state["state"] = "正常";
    // The state gauge is 1 on the sample whose state label holds the region's current state.
    EXPECT_EQ(Value(families, "quillark_region_state", state), 1);

    EXPECT_EQ(Value(families, "quillark_probe_rtt_seconds_count", second), 0);
    EXPECT_EQ(Value(families, "quillark_probe_sent_total", second), 2);
    EXPECT_EQ(Value(families, "quillark_probe_not_sent_total", first), 0);
    EXPECT_EQ(Value(families, "quillark_probe_not_sent_total", second), 3);
    // A loss is an echo that went out; a name that did not resolve is not.
    EXPECT_EQ(Value(families, "quillark_echoes_lost_total", first), 1);
    EXPECT_EQ(Value(families, "quillark_echoes_lost_total", second), 2);
    EXPECT_EQ(Value(families, "quillark_resolve_failures_total", first), 0);
    EXPECT_EQ(Value(families, "quillark_resolve_failures_total", second), 2);
    // With no answered echo, the last round-trip time and the jitter are NaN, which the checker
    // writes as the string "NaN".
    EXPECT_EQ(Value(families, "quillark_probe_last_rtt_seconds", second), "NaN");
    EXPECT_EQ(Value(families, "quillark_probe_jitter_seconds", second), "NaN");
    // An empty label object matches the first sample of that name, which here is the program's
    // only one.
    EXPECT_EQ(Value(families, "quillark_passes_total", Json::object()), 6);
}

TEST(MetricsExposition, TimesCarryTheMeasuredMicroseconds) {
    // 0.437 ms shows as "0ms" in the list; the metrics keep what was measured.
    RegionHistory history;
    // The fifth field is in microseconds: 437 µs, and 40715 µs for the 40 ms row.
    history.Add(RowId{1}, {std::chrono::system_clock::time_point(), 0, "正常", true, 437});
    history.Add(RowId{1}, {std::chrono::system_clock::time_point(), 40, "正常", true, 40'715});
    MetricsRegion region{"电信01区", "祖安", "127.0.0.1", {}};
    region.summary.statistics = history.Statistics();
    region.summary.buckets = history.BucketCounts();
    region.summary.rtt_sum_seconds = history.RttSumSeconds();
    region.summary.current_state = "正常";
    const Json families = CheckedFamilies(MetricsExposition::Render({region}, AfterPasses(2)));
    const Json labels = {{"server", "电信01区"}, {"region", "祖安"}, {"host", "127.0.0.1"}};
    // The last echo gives 0.040715 s and the sum is 437 + 40715 = 41152 µs = 0.041152 s. Only the
    // 437 µs echo is at or below 5 ms, so the first bucket counts 1.
    EXPECT_DOUBLE_EQ(Value(families, "quillark_probe_last_rtt_seconds", labels).get<double>(),
                     0.040715);
    EXPECT_DOUBLE_EQ(Value(families, "quillark_probe_rtt_seconds_sum", labels).get<double>(),
                     0.041152);
    Json first_bucket = labels;
    first_bucket["le"] = "0.005";
    EXPECT_EQ(Value(families, "quillark_probe_rtt_seconds_bucket", first_bucket), 1);
}

// Before the catalogue could be read there is no region, yet the page says
// that nothing has worked so far.
TEST(MetricsExposition, WithoutRegionsTheProgramsOwnSeriesRemain) {
    // Region families are still declared with no samples, while passes, last pass, build info and
    // one sample per source (three) remain.
    const Json families = CheckedFamilies(MetricsExposition::Render({}, AfterPasses(0)));
    std::map<std::string, size_t> samples;
    for (const Json& family : families) {
        samples[family["name"]] = family["samples"].size();
    }
    const std::map<std::string, size_t> expected = {
        {"quillark_probe_rtt_seconds", 0},
        {"quillark_probe_sent_total", 0},
        {"quillark_probe_received_total", 0},
        {"quillark_probe_not_sent_total", 0},
        {"quillark_echoes_lost_total", 0},
        {"quillark_resolve_failures_total", 0},
        {"quillark_probe_last_rtt_seconds", 0},
        {"quillark_probe_jitter_seconds", 0},
        {"quillark_region_state", 0},
        {"quillark_passes_total", 1},
        {"quillark_last_pass_timestamp_seconds", 1},
        {"quillark_source_up", 3},
        {"quillark_source_last_success_timestamp_seconds", 3},
        {"quillark_build_info", 1}};
    EXPECT_EQ(samples, expected);
    EXPECT_EQ(Value(families, "quillark_passes_total", Json::object()), 0);
    EXPECT_EQ(Value(families, "quillark_last_pass_timestamp_seconds", Json::object()), 0);
    // Zero for both up and last success means that source has not yet worked.
    for (const char* source : {"catalogue", "status", "location"}) {
        EXPECT_EQ(Value(families, "quillark_source_up", {{"source", source}}), 0) << source;
        EXPECT_EQ(
            Value(families, "quillark_source_last_success_timestamp_seconds", {{"source", source}}),
            0)
            << source;
    }
    EXPECT_EQ(Value(families, "quillark_build_info", {{"version", "1.2.3"}}), 1);
}

TEST(MetricsExposition, SourcesAndTheLastPassCarryTheirTimes) {
    using std::chrono::milliseconds;
    // Milliseconds since the epoch; 1714552200250 ms becomes 1714552200.25 s on the page, so
    // sub-second parts survive.
    const std::chrono::system_clock::time_point earlier(milliseconds(1'714'552'200'250));
    const std::chrono::system_clock::time_point later(milliseconds(1'714'552'260'500));
    MetricsProgram program = AfterPasses(7);
    program.last_pass_ended = later;
    program.catalogue = {true, earlier};
    // A source that is down keeps the time of its last success, so up is 0 while the timestamp is
    // still earlier.
    program.status = {false, earlier};  // worked, then failed
    program.location = {true, later};
    const Json families = CheckedFamilies(MetricsExposition::Render({}, program));
    const struct {
        const char* source;
        int up;
        double last_success;
    } cases[] = {{"catalogue", 1, 1'714'552'200.25},
                 {"status", 0, 1'714'552'200.25},
                 {"location", 1, 1'714'552'260.5}};
    for (const auto& c : cases) {
        const Json labels = {{"source", c.source}};
        EXPECT_EQ(Value(families, "quillark_source_up", labels), c.up) << c.source;
        EXPECT_DOUBLE_EQ(
            Value(families, "quillark_source_last_success_timestamp_seconds", labels).get<double>(),
            c.last_success)
            << c.source;
    }
    EXPECT_DOUBLE_EQ(
        Value(families, "quillark_last_pass_timestamp_seconds", Json::object()).get<double>(),
        1'714'552'260.5);
}

// Label values come from remote services: whatever they hold, each sample
// stays on its line and reads back as the text (controls as U+FFFD).
TEST(MetricsExposition, LabelValuesAreEscapedAndNothingBreaksTheLine) {
    // The byte sequence the checker reads back in place of each replaced control or invalid byte.
    const std::string kFffd = "\xEF\xBF\xBD";
    // Backslash, double quote and newline are escaped; other controls, DEL, the encoded C1 and
    // separator characters, and each invalid byte become one replacement each. The last case is a
    // value that imitates a closing label set and must stay inside its quotes.
    const struct {
        std::string value;
        std::string written;  // between the quotes
        std::string read;     // as a scraper reads it
    } cases[] = {
        {"电信01区 艾欧尼亚", "电信01区 艾欧尼亚", "电信01区 艾欧尼亚"},
        {R"(say "hi")", R"(say \"hi\")", R"(say "hi")"},
        {R"(C:\dir\)", R"(C:\\dir\\)", R"(C:\dir\)"},
        {"two\nlines", "two\\nlines", "two\nlines"},
        {"cr\rtab\tesc\x1b", "cr" + kFffd + "tab" + kFffd + "esc" + kFffd,
         "cr" + kFffd + "tab" + kFffd + "esc" + kFffd},
        {std::string("nul\0del\x7f", 8), "nul" + kFffd + "del" + kFffd,
         "nul" + kFffd + "del" + kFffd},
        {"c1\xC2\x85\xC2\x9B", "c1" + kFffd + kFffd, "c1" + kFffd + kFffd},
        {"ls\xE2\x80\xA8ps\xE2\x80\xA9", "ls" + kFffd + "ps" + kFffd, "ls" + kFffd + "ps" + kFffd},
        {"bad\xFF\xC3", "bad" + kFffd + kFffd, "bad" + kFffd + kFffd},
        {"\\n\"}, x=\"", "\\\\n\\\"}, x=\\\"", "\\n\"}, x=\""},
    };
    std::vector<MetricsRegion> regions;
    for (size_t i = 0; i < std::size(cases); ++i) {
        // Escaping is checked directly first, then through Render and the checker's reading.
        EXPECT_EQ(MetricsExposition::EscapeLabelValue(cases[i].value), cases[i].written) << i;
        regions.push_back(
            Region(cases[i].value, "10.0.0." + std::to_string(i), {1}, cases[i].value));
    }
    const Json families = CheckedFamilies(MetricsExposition::Render(regions, AfterPasses(1)));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Json labels = {{"host", "10.0.0." + std::to_string(i)},
                             {"server", cases[i].read},
                             {"state", cases[i].read}};
        // Finding the state gauge by the read-back server and state proves the value survived the
        // round trip.
        EXPECT_EQ(Value(families, "quillark_region_state", labels), 1) << i;
    }
}

// Only rows with a measurement are taken, in board order rather than sorted, with the characters
// around each server name trimmed.
TEST(MetricsExposition, CollectTakesMeasuredRowsInListOrderWithTrimmedNames) {
    RegionBoard board;
    SessionHistory history;
    const std::vector<RowId> rows =
        board.Reset({{"电信02区 ", "祖安", "b.example", ""},
                     {"电信01区 ", "祖安", "a.example", ""},
                     {"电信03区 ", "祖安", "c.example", ""},
                     {"\xE3\x80\x80电信04区\t", "祖安", "d.example", ""}});
    // Row 2 (电信03区) is never measured and so must not appear.
    for (const size_t measured : {size_t{0}, size_t{1}, size_t{3}}) {
        history.Measured(rows[measured], {std::chrono::system_clock::now(), 3, "正常"});
    }
    const std::vector<MetricsRegion> regions = MetricsExposition::Collect(
        board.Snapshot(), HistorySnapshot::Take(history, HistorySnapshot::Detail::kCounts));
    ASSERT_EQ(regions.size(), 3u);
    EXPECT_EQ(regions[0].server, "电信02区");
    EXPECT_EQ(regions[0].region, "祖安");
    EXPECT_EQ(regions[0].host, "b.example");
    EXPECT_EQ(regions[0].summary.current_state, "正常");
    EXPECT_EQ(regions[1].server, "电信01区");
    EXPECT_EQ(regions[2].server, "电信04区");
}

// Two series with the same labels make a scraper reject the whole page. Rows
// that only differ before escaping, or not at all, each keep a series of
// their own, named the same way on every scrape.
TEST(MetricsExposition, RegionsWhoseLabelsMeetAfterEscapingStayApart) {
    const std::string kFffd = "\xEF\xBF\xBD";
    const struct {
        const char* what;
        std::vector<std::string> servers;  // all in region 祖安 on host h
        std::vector<std::string> read;     // the server labels a scraper reads
    } cases[] = {
        {"controls that become U+FFFD", {"a\x01", "a\x02"}, {"a" + kFffd, "a" + kFffd + " #2"}},
        {"invalid bytes",
         {"a\xFF", "a\xFE", "a\xC3"},
         {"a" + kFffd, "a" + kFffd + " #2", "a" + kFffd + " #3"}},
        {"a row listed twice", {"电信01区", "电信01区"}, {"电信01区", "电信01区 #2"}},
        {"a suffix already taken", {"x", "x #2", "x"}, {"x", "x #2", "x #3"}},
        {"names that differ stay as they are", {"x", "y"}, {"x", "y"}},
        {"copies after a suffix was taken",
         {"x", "x", "x #3", "x", "x"},
         {"x", "x #2", "x #3", "x #4", "x #5"}},
    };
    // The case with "x #3" listed shows numbering continuing past the taken suffix: the copies get
    // #2, then #4 and #5.
    for (const auto& c : cases) {
        std::vector<MetricsRegion> regions;
        for (const std::string& server : c.servers) {
            regions.push_back(Region(server, "h", {1}, "正常"));
        }
        const std::string page = MetricsExposition::Render(regions, AfterPasses(1));
        // The checker fails the test on a series given twice.
        const Json families = CheckedFamilies(page);
        std::vector<std::string> read;
        for (const Json& family : families) {
            // One family with one sample per region is enough to read the server labels in region
            // order.
            if (family["name"] == "quillark_probe_sent_total") {
                for (const Json& sample : family["samples"]) {
                    read.push_back(sample["labels"]["server"]);
                }
            }
        }
        EXPECT_EQ(read, c.read) << c.what;
        // Rendering again must give the same page, so suffixes are the same on every scrape.
        EXPECT_EQ(MetricsExposition::Render(regions, AfterPasses(1)), page) << c.what;
    }
}

// Every region's series says how it was measured, as Collect was told; the
// program's own series have no probe.
TEST(MetricsExposition, EveryRegionSeriesCarriesTheProbe) {
    RegionBoard board;
    SessionHistory history;
    const std::vector<RowId> rows = board.Reset({{"电信01区", "祖安", "a.example", ""}});
    history.Measured(rows[0], {std::chrono::system_clock::now(), 3, "正常"});
    // The probe name passed to Collect must show up on every region sample and on no program
    // sample.
    for (const char* probe : {"icmp", "tcp"}) {
        SCOPED_TRACE(probe);
        const Json families = CheckedFamilies(MetricsExposition::Render(
            MetricsExposition::Collect(
                board.Snapshot(), HistorySnapshot::Take(history, HistorySnapshot::Detail::kCounts),
                probe),
            AfterPasses(1)));
        int region_series = 0;
        for (const Json& family : families) {
            for (const Json& sample : family["samples"]) {
                if (!sample["labels"].contains("server")) {
                    EXPECT_FALSE(sample["labels"].contains("probe")) << sample["name"];
                    continue;
                }
                ++region_series;
                EXPECT_EQ(sample["labels"].value("probe", ""), probe) << sample["name"];
            }
        }
        // Guards against a pass with no region samples, which would check nothing.
        EXPECT_GT(region_series, 0);
    }
}

// Integers have no decimal point, fractions have no padding, and NaN and the infinities use the
// exposition format's spellings.
TEST(MetricsExposition, ValuesUseTheFormatsSpellings) {
    EXPECT_EQ(MetricsExposition::FormatValue(0.005), "0.005");
    EXPECT_EQ(MetricsExposition::FormatValue(10.24), "10.24");
    EXPECT_EQ(MetricsExposition::FormatValue(3), "3");
    EXPECT_EQ(MetricsExposition::FormatValue(std::nan("")), "NaN");
    EXPECT_EQ(MetricsExposition::FormatValue(HUGE_VAL), "+Inf");
    EXPECT_EQ(MetricsExposition::FormatValue(-HUGE_VAL), "-Inf");
}

}  // namespace
}  // namespace quillark
