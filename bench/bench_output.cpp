// What a scrape and a printed pass cost as the list grows: the metrics page,
// the JSON line and the table of 300 and of 2,000 regions, each region with
// a few hundred echoes in its history. Ends with
//   ratio metrics_page_2000_300 VALUE   page time for 2,000 regions / for 300
//   ratio json_pass_2000_300 VALUE      the same for the JSON line
//   ratio table_2000_300 VALUE          the same for the table
// which stay near 2000 / 300 = 6.7 while every part grows linearly.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "board/region_board.h"
#include "cli/history_snapshot.h"
#include "cli/list_printer.h"
#include "cli/metrics_exposition.h"
#include "cli/state_change_cursor.h"
#include "history/session_history.h"
#include "ratio_reporter.h"

namespace {

// 200 samples per region, one second apart; every tenth sample has no reply (-1), and the others
// range over 1,000 to 5,999 µs, so echo 3 gives 1,000 + 111 = 1,111 µs.
constexpr int kEchoesPerRegion = 200;

// A board of `regions` measured regions and their history.
struct MeasuredList {
    // The board rows get distinct addresses, states and echo results, and each region's history
    // gets kEchoesPerRegion samples, so the printers have full rows and histories to format.
    explicit MeasuredList(int regions) {
        std::vector<quillark::RegionBoard::Entry> entries;
        for (int i = 0; i < regions; ++i) {
            entries.push_back({"电信" + std::to_string(i) + "区 ", "艾欧尼亚" + std::to_string(i),
                               "hz" + std::to_string(i) + ".lol.example.cn",
                               "中国华东 - 浙江省杭州市西湖区电信"});
        }
        const std::vector<quillark::RowId> rows = board.Reset(entries);
        // A single start time for all regions, so sample k of every region carries the same
        // timestamp, start + k seconds.
        const auto start = std::chrono::system_clock::now();
        for (size_t i = 0; i < rows.size(); ++i) {
            // i / 256 and i % 256 give each row its own loopback address; i = 1999 gives
            // 127.0.7.207.
            board.SetAddress(rows[i],
                             "127.0." + std::to_string(i / 256) + "." + std::to_string(i % 256));
            // Every seventh row (i = 0, 7, 14, ...) has a different state from the rest, so the
            // output has more than one state to show.
            board.SetState(rows[i], i % 7 == 0 ? "拥挤" : "正常");
            board.SetEchoResult(rows[i], std::chrono::microseconds(1000 + static_cast<int>(i)));
            board.ShowStateColour(rows[i]);
            for (int echo = 0; echo < kEchoesPerRegion; ++echo) {
                const int rtt_us = echo % 10 == 0 ? -1 : 1000 + (echo * 37) % 5000;
                // The millisecond field is derived from the microseconds by integer division, and
                // every fiftieth echo carries a different state label, which gives the history
                // state changes to report.
                history.Measured(rows[i], {start + std::chrono::seconds(echo), rtt_us / 1000,
                                           echo % 50 == 0 ? "维护" : "正常", true, rtt_us});
            }
        }
    }

    quillark::RegionBoard board;
    quillark::SessionHistory history{0};
};

// Both lists are function statics built on their first call, which comes before a benchmark's
// timed loop; any argument other than 300 gets the 2,000-region list.
MeasuredList& List(int regions) {
    static MeasuredList small(300);
    static MeasuredList large(2000);
    return regions == 300 ? small : large;
}

void BM_MetricsPage(benchmark::State& state) {
    MeasuredList& list = List(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // The snapshot, the board snapshot and the rendering all sit inside the loop, so the page
        // time includes taking them.
        const quillark::HistorySnapshot history = quillark::HistorySnapshot::Take(
            list.history, quillark::HistorySnapshot::Detail::kCounts);
        quillark::MetricsProgram program;
        program.passes = history.Passes();
        const std::string page = quillark::MetricsExposition::Render(
            quillark::MetricsExposition::Collect(list.board.Snapshot(), history), program);
        benchmark::DoNotOptimize(page.data());
    }
}
BENCHMARK(BM_MetricsPage)->Arg(300)->Arg(2000)->Unit(benchmark::kMillisecond);

void BM_JsonPass(benchmark::State& state) {
    MeasuredList& list = List(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        const quillark::BoardSnapshot board = list.board.Snapshot();
        const quillark::HistorySnapshot history = quillark::HistorySnapshot::Take(
            list.history, quillark::HistorySnapshot::Detail::kWithStateChanges);
        // A new cursor is made on each iteration, so every iteration starts from the same cursor
        // state.
        quillark::StateChangeCursor cursor;
        quillark::PrintedPass pass;
        // The rows are built with the history here, but without it in BM_Table.
        pass.rows = quillark::ListPrinter::Rows(board, &history);
        pass.state_changes = cursor.TakeNew(board, history);
        const std::string line = quillark::ListPrinter::Json(pass);
        benchmark::DoNotOptimize(line.data());
    }
}
BENCHMARK(BM_JsonPass)->Arg(300)->Arg(2000)->Unit(benchmark::kMillisecond);

void BM_Table(benchmark::State& state) {
    MeasuredList& list = List(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        const std::string table =
            quillark::ListPrinter::Table(quillark::ListPrinter::Rows(list.board.Snapshot()),
                                         {80, quillark::ColourDepth::kDirect});
        benchmark::DoNotOptimize(table.data());
    }
}
BENCHMARK(BM_Table)->Arg(300)->Arg(2000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::puts(
                "usage: bench_output [Google Benchmark flags]\n"
                "Times the metrics page (BM_MetricsPage), the JSON line of a pass\n"
                "(BM_JsonPass) and the table fitted to 80 columns (BM_Table) over 300 and\n"
                "2,000 measured regions with 200 echoes each, then prints\n"
                "  ratio metrics_page_2000_300 VALUE   time for 2,000 regions / for 300\n"
                "  ratio json_pass_2000_300 VALUE      the same for the JSON line\n"
                "  ratio table_2000_300 VALUE          the same for the table\n"
                "Linear growth gives about 6.7.");
            return 0;
        }
    }
    benchmark::Initialize(&argc, argv);
    // Unlike the other benchmarks, an unknown argument ends the run here with status 2.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 2;
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const char* name : {"BM_MetricsPage", "BM_JsonPass", "BM_Table"}) {
        const std::string base = name;
        // A --benchmark_filter can leave out either size; the ratio is printed only when both were
        // measured, so no time that is missing is ever divided.
        if (reporter.Has(base + "/300") && reporter.Has(base + "/2000")) {
            const char* label = base == "BM_MetricsPage" ? "metrics_page"
                                : base == "BM_JsonPass"  ? "json_pass"
                                                         : "table";
            std::printf("ratio %s_2000_300 %.2f\n", label,
                        reporter.Time(base + "/2000") / reporter.Time(base + "/300"));
        }
    }
    benchmark::Shutdown();
    return 0;
}
