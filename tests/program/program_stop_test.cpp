// A program ended at any moment of its run: every request and name query
// under way is abandoned at once and every thread it started is joined.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "http/http_request.h"
#include "program/program.h"
#include "support/region_service.h"
#include "support/silent_listener.h"
#include "support/thread_count.h"

namespace quillark {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

TEST(ProgramStop, EndsPromptlyAtEveryMomentOfTheRunAndLeavesNoThread) {
    testing::SilentListener silent;
    ASSERT_NE(silent.Port(), 0);
    testing::RegionService service(3, 0ms);
    const Endpoints answering = service.MakeEndpoints();
    // One exchange first, so that the server's own threads have all started.
    HttpRequest warm_up;
    warm_up.Open("GET", answering.catalogue);
    ASSERT_TRUE(warm_up.Send());
    struct Moment {
        const char* name;
        Endpoints endpoints;
    };
    Endpoints catalogue_silent = answering;
    catalogue_silent.catalogue = silent.Url("/catalogue.json");
    Endpoints locations_silent = answering;
    locations_silent.location_prefix = silent.Url("/ip?ip=");
    Endpoints status_silent = answering;
    status_silent.status_script = silent.Url("/status.js");
    const Moment moments[] = {
        {"catalogue download", catalogue_silent},
        {"location lookups", locations_silent},
        {"status requests of the first pass", status_silent},
        {"between passes", answering},
    };
    for (const Moment& moment : moments) {
        SCOPED_TRACE(moment.name);
        const int threads_before = testing::ThreadCount();
        auto program = std::make_unique<Program>(moment.endpoints);
        program->LoadServerList();
        if (moment.endpoints.catalogue == answering.catalogue &&
            moment.endpoints.location_prefix == answering.location_prefix &&
            moment.endpoints.status_script == answering.status_script) {
            ASSERT_TRUE(program->WaitUntilSettled(30s));
        } else {
            // The silent service holds the run; the program has not settled.
            EXPECT_FALSE(program->WaitUntilSettled(500ms));
        }

        const auto stopping = Clock::now();
        program.reset();
        const auto took = Clock::now() - stopping;

        // Well inside the 10 to 15 seconds its requests would otherwise wait.
        EXPECT_LT(took, 1s) << std::chrono::duration_cast<std::chrono::milliseconds>(took).count()
                            << " ms";
        EXPECT_EQ(testing::ThreadCount(), threads_before);
    }
}

TEST(ProgramStop, FiftyPassesStartNoThreadAfterTheFirst) {
    testing::RegionService service(3, 0ms);
    Program program(service.MakeEndpoints());
    program.LoadServerList();
    ASSERT_TRUE(program.WaitUntilSettled(30s));
    program.StartTestPass();
    ASSERT_TRUE(program.WaitUntilSettled(30s));
    const int started = program.ThreadsStarted();
    const int threads = testing::ThreadCount();
    EXPECT_GE(started, 1);

    for (int pass = 0; pass < 49; ++pass) {
        program.StartTestPass();
        ASSERT_TRUE(program.WaitUntilSettled(30s));
    }

    EXPECT_EQ(program.ThreadsStarted(), started);
    EXPECT_EQ(testing::ThreadCount(), threads);
    EXPECT_EQ(program.History().Passes(), 51U);
}

}  // namespace
}  // namespace quillark
