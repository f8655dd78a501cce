// The server list's filter box at 2,000 regions: what one keystroke costs.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/server_list_filter.h"
#include "app/server_list_model.h"
#include "ratio_reporter.h"

namespace {

using quillark::RegionBoard;

// 200 of the 2,000 names (i = 0, 10, ..., 1990) start with the typed prefix and the other 1,800
// with a different one, so each keystroke narrows a real share of the list rather than matching
// all of it or none.
constexpr int kRegions = 2000;
// 16 ms expressed in nanoseconds; main divides the reported CPU time per key by it, so a printed
// value below 1 means one key costs less than this frame budget.
constexpr double kFrameNanoseconds = 16e6;

// Builds every entry first and only then sets addresses, because SetAddress needs the row ids that
// Reset hands back.
void FillBoard(RegionBoard& board) {
    std::vector<RegionBoard::Entry> entries;
    for (int i = 0; i < kRegions; ++i) {
        entries.push_back({(i % 10 == 0 ? "祖安" : "艾欧尼亚") + std::to_string(i) + "区",
                           "R" + std::to_string(i), "h" + std::to_string(i) + ".example.com",
                           "浙江省杭州市 电信数据中心"});
    }
    const auto ids = board.Reset(entries);
    for (size_t i = 0; i < ids.size(); ++i) {
        // Each row gets a distinct address: i / 250 picks the third part and i % 250 the fourth,
        // so i = 1999 gives 10.0.7.249.
        board.SetAddress(ids[i], "10.0." + std::to_string(i / 250) + "." + std::to_string(i % 250));
    }
}

// A user typing "祖安19" and deleting it again, one key at a time: the time
// per key, the filter and its row mapping redone each time.
void BM_FilterKeystroke(benchmark::State& state) {
    RegionBoard board;
    FillBoard(board);
    quillark::ServerListModel list(board);
    // Refreshed once, outside the timed loop, so the loop times only the filter's work.
    list.Refresh();
    quillark::ServerListFilter filter(list, nullptr);
    // Eight steps that type four keys and delete them again; the last step is an empty text, after
    // which the cycle starts over.
    const QStringList steps = {QString::fromUtf8("祖"),    QString::fromUtf8("祖安"),
                               QString::fromUtf8("祖安1"), QString::fromUtf8("祖安19"),
                               QString::fromUtf8("祖安1"), QString::fromUtf8("祖安"),
                               QString::fromUtf8("祖"),    QString()};
    qsizetype step = 0;
    for (auto _ : state) {
        filter.SetText(steps[step]);
        // Asking for the row count uses the row mapping that SetText rebuilt, and DoNotOptimize
        // keeps that call from being dropped.
        benchmark::DoNotOptimize(filter.rowCount());
        // Wraps after the eighth step, so a run of any length keeps cycling through the same
        // typing and deleting.
        step = (step + 1) % steps.size();
    }
}
BENCHMARK(BM_FilterKeystroke)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        // Checked before QCoreApplication and benchmark::Initialize run, so --help prints this
        // program's own usage and exits without running anything.
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::puts(
                "usage: bench_filter [Google Benchmark flags]\n"
                "Times one keystroke in the server list's filter box over 2,000 regions\n"
                "(typing a name and deleting it again, a key at a time) and prints\n"
                "  ratio filter_keystroke_2000_over_frame VALUE  median CPU time per key / 16 ms\n"
                "                                                (target: below 1)\n"
                "CPU time, as the window's thread spends it: a shared machine's wall clock\n"
                "counts other programs' turns.");
            return 0;
        }
    }
    // Exists before any benchmark runs, since the benchmark builds Qt model objects.
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("ratio filter_keystroke_2000_over_frame %.3f\n",
                reporter.CpuTime("BM_FilterKeystroke") / kFrameNanoseconds);
    return 0;
}
