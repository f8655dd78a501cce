// The program's own series as a scrape reads them back, over a real program
// whose catalogue, status and location services (on loopback) fail and
// recover.
#include <gtest/gtest.h>

#include <chrono>

#include "cli/history_snapshot.h"
#include "cli/metrics_exposition.h"
#include "program/program.h"
#include "support/exposition_reader.h"
#include "support/region_service.h"

namespace quillark {
namespace {

using namespace std::chrono_literals;
using testing::ExpositionReader;

constexpr int kRegions = 3;

ExpositionReader Scrape(Program& program) {
    const HistorySnapshot history =
        HistorySnapshot::Take(program.History(), HistorySnapshot::Detail::kCounts);
    const std::string page =
        MetricsExposition::Render(MetricsExposition::Collect(program.Board().Snapshot(), history),
                                  MetricsProgram::Of(history, program.Status()));
    ExpositionReader reader(page);
    EXPECT_TRUE(reader.unreadable.empty()) << page;
    return reader;
}

struct Sources {
    double catalogue;
    double status;
    double location;
    friend bool operator==(const Sources&, const Sources&) = default;
};

Sources Up(const ExpositionReader& page) {
    auto up = [&](const char* source) {
        return page.Value("quillark_source_up", {{"source", source}}).value_or(-1);
    };
    return {up("catalogue"), up("status"), up("location")};
}

Sources LastSuccess(const ExpositionReader& page) {
    auto last = [&](const char* source) {
        return page.Value("quillark_source_last_success_timestamp_seconds", {{"source", source}})
            .value_or(-1);
    };
    return {last("catalogue"), last("status"), last("location")};
}

double Now() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

void RunPass(Program& program) {
    program.StartTestPass();
    ASSERT_TRUE(program.WaitUntilSettled(30s));
}

TEST(MetricsSources, EachSourceFlipsItsUpAndKeepsItsLastSuccess) {
    testing::RegionService service(kRegions, 0ms);
    service.SetCatalogueDown(true);
    Program program(service.MakeEndpoints(), 0);
    const double start = Now();

    // Nothing has worked yet: no catalogue, so neither service was asked.
    program.LoadServerList();
    ASSERT_TRUE(program.WaitUntilSettled(30s));
    ExpositionReader page = Scrape(program);
    EXPECT_EQ(Up(page), (Sources{0, 0, 0}));
    EXPECT_EQ(LastSuccess(page), (Sources{0, 0, 0}));
    EXPECT_EQ(page.Value("quillark_passes_total"), 0);
    EXPECT_EQ(page.Value("quillark_last_pass_timestamp_seconds"), 0);

    // The catalogue comes back: the pass reads it, locates the hosts and
    // measures them.
    service.SetCatalogueDown(false);
    RunPass(program);
    page = Scrape(program);
    EXPECT_EQ(Up(page), (Sources{1, 1, 1}));
    const Sources first = LastSuccess(page);
    for (const double time : {first.catalogue, first.status, first.location}) {
        EXPECT_GE(time, start - 1);
        EXPECT_LE(time, Now() + 1);
    }
    const double first_pass = page.Value("quillark_last_pass_timestamp_seconds").value_or(0);
    EXPECT_GE(first_pass, first.status);

    // The status service fails: only its series says so, and it keeps the
    // time it last worked.
    service.SetStatusDown(true);
    RunPass(program);
    page = Scrape(program);
    EXPECT_EQ(Up(page), (Sources{1, 0, 1}));
    EXPECT_EQ(LastSuccess(page), first);
    EXPECT_GE(page.Value("quillark_last_pass_timestamp_seconds").value_or(0), first_pass);

    service.SetStatusDown(false);
    RunPass(program);
    page = Scrape(program);
    EXPECT_EQ(Up(page), (Sources{1, 1, 1}));
    EXPECT_GE(LastSuccess(page).status, first.status);
}

TEST(MetricsSources, ALocationServiceThatLocatesNothingIsDown) {
    testing::RegionService service(kRegions, 0ms);
    service.SetLocationDown(true);
    Program program(service.MakeEndpoints(), 0);
    program.LoadServerList();
    ASSERT_TRUE(program.WaitUntilSettled(30s));
    const ExpositionReader page = Scrape(program);
    EXPECT_EQ(Up(page), (Sources{1, 1, 0}));
    EXPECT_EQ(LastSuccess(page).location, 0);
    // Every pass has ended, so the page says when the last one did.
    EXPECT_GT(page.Value("quillark_last_pass_timestamp_seconds").value_or(0), 0);
}

}  // namespace
}  // namespace quillark
