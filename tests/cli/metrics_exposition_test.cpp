#include "cli/metrics_exposition.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>

#include "board/server_list_columns.h"
#include "history/session_history.h"
#include "platform/gbk_literal.h"

namespace quillark {
namespace {

using namespace literals;
using Json = nlohmann::json;

// The strict checker's reading of `text` (see check_exposition.py): every
// family with its samples. Fails the test with the checker's reasons when the
// text is not valid.
Json CheckedFamilies(const std::string& text) {
    std::string path = ::testing::TempDir() + "metrics_XXXXXX";
    const int fd = mkstemp(path.data());
    EXPECT_NE(fd, -1);
    close(fd);
    std::ofstream(path, std::ios::binary) << text;
    const std::string command =
        QUILLARK_SOURCE_DIR "/tests/cli/check_exposition.py '" + path + "' 2>&1";
    std::string output;
    if (std::FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
            output.append(buffer, n);
        }
        const int status = pclose(pipe);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output << "\n" << text;
    }
    unlink(path.c_str());
    const Json parsed = Json::parse(output, nullptr, false);
    return parsed.is_discarded() ? Json::array() : parsed["families"];
}

// The value of the sample `name` whose labels include `labels`; NaN and the
// infinities as the checker writes them ("NaN", "+Inf").
Json Value(const Json& families, const std::string& name, const Json& labels) {
    for (const Json& family : families) {
        for (const Json& sample : family["samples"]) {
            bool matches = sample["name"] == name;
            for (const auto& [key, value] : labels.items()) {
                matches = matches && sample["labels"].value(key, "") == value;
            }
            if (matches) {
                return sample["value"];
            }
        }
    }
    return nullptr;
}

// A region with one echo per entry of `rtts_ms` (-1: a loss; -2: an echo
// that could not be sent).
MetricsRegion Region(const std::string& server, const std::string& host, std::vector<int> rtts_ms,
                     const std::string& state) {
    RegionHistory history;
    for (const int rtt : rtts_ms) {
        history.Add(RowId{1}, {std::chrono::system_clock::time_point(), rtt < 0 ? -1 : rtt, state,
                               rtt != -2});
    }
    MetricsRegion region{server, "祖安", host, {}};
    region.summary.statistics = history.Statistics();
    region.summary.buckets = history.BucketCounts();
    region.summary.rtt_sum_seconds = history.RttSumSeconds();
    region.summary.current_state = state;
    return region;
}

TEST(MetricsExposition, EveryFamilyParsesWithTheRegionsCountsAndTimes) {
    // 4 ms and 5 ms fall in le="0.005", 300 ms in "0.32", 20 s above every
    // bound; one loss, and the last echo answered. The second region never
    // answered.
    const std::vector<MetricsRegion> regions = {
        Region("电信01区", "127.0.0.1", {4, 5, -1, 300, 20000, 6}, "正常"),
        Region("电信02区", "127.0.0.2", {-1, -2, -1}, "维护")};
    const Json families = CheckedFamilies(MetricsExposition::Render(regions, 6));

    std::vector<std::pair<std::string, std::string>> kinds;
    for (const Json& family : families) {
        kinds.emplace_back(family["name"], family["type"]);
        EXPECT_FALSE(family["help"].get<std::string>().empty()) << family["name"];
    }
    const std::vector<std::pair<std::string, std::string>> expected_kinds = {
        {"quillark_probe_rtt_seconds", "histogram"},  {"quillark_probe_sent_total", "counter"},
        {"quillark_probe_received_total", "counter"}, {"quillark_probe_not_sent_total", "counter"},
        {"quillark_probe_last_rtt_seconds", "gauge"}, {"quillark_probe_jitter_seconds", "gauge"},
        {"quillark_region_state", "gauge"},           {"quillark_passes_total", "counter"}};
    EXPECT_EQ(kinds, expected_kinds);

    const Json first = {{"server", "电信01区"}, {"region", "祖安"}, {"host", "127.0.0.1"}};
    const Json second = {{"server", "电信02区"}, {"region", "祖安"}, {"host", "127.0.0.2"}};
    const std::pair<const char*, int> buckets[] = {
        {"0.005", 2}, {"0.01", 3}, {"0.02", 3}, {"0.04", 3}, {"0.08", 3},  {"0.16", 3}, {"0.32", 4},
        {"0.64", 4},  {"1.28", 4}, {"2.56", 4}, {"5.12", 4}, {"10.24", 4}, {"+Inf", 5},
    };
    for (const auto& [le, count] : buckets) {
        Json labels = first;
        labels["le"] = le;
        EXPECT_EQ(Value(families, "quillark_probe_rtt_seconds_bucket", labels), count) << le;
    }
    EXPECT_DOUBLE_EQ(Value(families, "quillark_probe_rtt_seconds_sum", first).get<double>(),
                     20.315);
    EXPECT_EQ(Value(families, "quillark_probe_rtt_seconds_count", first), 5);
    EXPECT_EQ(Value(families, "quillark_probe_sent_total", first), 6);
    EXPECT_EQ(Value(families, "quillark_probe_received_total", first), 5);
    EXPECT_DOUBLE_EQ(Value(families, "quillark_probe_last_rtt_seconds", first).get<double>(),
                     0.006);
    // |5-4| + |300-5| + |20000-300| + |6-20000| over four neighbours.
    EXPECT_DOUBLE_EQ(Value(families, "quillark_probe_jitter_seconds", first).get<double>(),
                     (1 + 295 + 19700 + 19994) / 4.0 / 1000.0);
    Json state = first;
    state["state"] = "正常";
    EXPECT_EQ(Value(families, "quillark_region_state", state), 1);

    EXPECT_EQ(Value(families, "quillark_probe_rtt_seconds_count", second), 0);
    EXPECT_EQ(Value(families, "quillark_probe_sent_total", second), 2);
    EXPECT_EQ(Value(families, "quillark_probe_not_sent_total", first), 0);
    EXPECT_EQ(Value(families, "quillark_probe_not_sent_total", second), 1);
    EXPECT_EQ(Value(families, "quillark_probe_last_rtt_seconds", second), "NaN");
    EXPECT_EQ(Value(families, "quillark_probe_jitter_seconds", second), "NaN");
    EXPECT_EQ(Value(families, "quillark_passes_total", Json::object()), 6);
}

TEST(MetricsExposition, TimesCarryTheMeasuredMicroseconds) {
    // 0.437 ms shows as "0ms" in the list; the metrics keep what was measured.
    RegionHistory history;
    history.Add(RowId{1}, {std::chrono::system_clock::time_point(), 0, "正常", true, 437});
    history.Add(RowId{1}, {std::chrono::system_clock::time_point(), 40, "正常", true, 40'715});
    MetricsRegion region{"电信01区", "祖安", "127.0.0.1", {}};
    region.summary.statistics = history.Statistics();
    region.summary.buckets = history.BucketCounts();
    region.summary.rtt_sum_seconds = history.RttSumSeconds();
    region.summary.current_state = "正常";
    const Json families = CheckedFamilies(MetricsExposition::Render({region}, 2));
    const Json labels = {{"server", "电信01区"}, {"region", "祖安"}, {"host", "127.0.0.1"}};
    EXPECT_DOUBLE_EQ(Value(families, "quillark_probe_last_rtt_seconds", labels).get<double>(),
                     0.040715);
    EXPECT_DOUBLE_EQ(Value(families, "quillark_probe_rtt_seconds_sum", labels).get<double>(),
                     0.041152);
    Json first_bucket = labels;
    first_bucket["le"] = "0.005";
    EXPECT_EQ(Value(families, "quillark_probe_rtt_seconds_bucket", first_bucket), 1);
}

TEST(MetricsExposition, WithoutRegionsOnlyThePassesHaveASample) {
    const Json families = CheckedFamilies(MetricsExposition::Render({}, 0));
    ASSERT_EQ(families.size(), 8u);
    for (const Json& family : families) {
        EXPECT_EQ(family["samples"].size(), family["name"] == "quillark_passes_total" ? 1u : 0u);
    }
}

// Label values come from remote services: whatever they hold, each sample
// stays on its line and reads back as the text (controls as U+FFFD).
TEST(MetricsExposition, LabelValuesAreEscapedAndNothingBreaksTheLine) {
    const std::string kFffd = "\xEF\xBF\xBD";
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
        EXPECT_EQ(MetricsExposition::EscapeLabelValue(cases[i].value), cases[i].written) << i;
        regions.push_back(
            Region(cases[i].value, "10.0.0." + std::to_string(i), {1}, cases[i].value));
    }
    const Json families = CheckedFamilies(MetricsExposition::Render(regions, 1));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Json labels = {{"host", "10.0.0." + std::to_string(i)},
                             {"server", cases[i].read},
                             {"state", cases[i].read}};
        EXPECT_EQ(Value(families, "quillark_region_state", labels), 1) << i;
    }
}

TEST(MetricsExposition, CollectTakesMeasuredRowsInListOrderOnceEach) {
    RegionBoard board;
    SessionHistory history;
    const std::vector<RowId> rows = board.Reset({{"电信02区", "祖安", "b.example", ""},
                                                 {"电信01区", "祖安", "a.example", ""},
                                                 {"电信03区", "祖安", "c.example", ""},
                                                 // the same three labels again
                                                 {"电信02区", "祖安", "b.example", ""}});
    for (const size_t measured : {size_t{0}, size_t{1}, size_t{3}}) {
        history.Measured(rows[measured], {std::chrono::system_clock::now(), 3, "正常"_gbk});
    }
    const std::vector<MetricsRegion> regions = MetricsExposition::Collect(
        board.Snapshot(), HistorySnapshot::Take(history, HistorySnapshot::Detail::kCounts));
    ASSERT_EQ(regions.size(), 2u);
    EXPECT_EQ(regions[0].server, "电信02区");
    EXPECT_EQ(regions[0].region, "祖安");
    EXPECT_EQ(regions[0].host, "b.example");
    EXPECT_EQ(regions[0].summary.current_state, "正常");
    EXPECT_EQ(regions[1].server, "电信01区");
}

// Every region's series says how it was measured, as Collect was told.
TEST(MetricsExposition, EveryRegionSeriesCarriesTheProbe) {
    RegionBoard board;
    SessionHistory history;
    const std::vector<RowId> rows = board.Reset({{"电信01区", "祖安", "a.example", ""}});
    history.Measured(rows[0], {std::chrono::system_clock::now(), 3, "正常"_gbk});
    for (const char* probe : {"icmp", "tcp"}) {
        SCOPED_TRACE(probe);
        const Json families = CheckedFamilies(MetricsExposition::Render(
            MetricsExposition::Collect(
                board.Snapshot(), HistorySnapshot::Take(history, HistorySnapshot::Detail::kCounts),
                probe),
            1));
        int series = 0;
        for (const Json& family : families) {
            for (const Json& sample : family["samples"]) {
                if (family["name"] == "quillark_passes_total") {
                    EXPECT_FALSE(sample["labels"].contains("probe"));
                    continue;
                }
                ++series;
                EXPECT_EQ(sample["labels"].value("probe", ""), probe) << sample["name"];
            }
        }
        EXPECT_GT(series, 0);
    }
}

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
