// The session history's cost: a test pass over 300 rows with the history
// observing it against the same pass without, and the heap a region's history
// takes once its ring is full. The probe answers at once from memory, so the
// pass is all the program's own work (threads, board writes, the history).
// Ends with
//   ratio pass_with_history_300 VALUE   pass time with the history / without
//   bytes_per_region VALUE              heap per region, ring full (default capacity)
//   bytes_per_region_changing_state VALUE  the same with every echo changing the
//                                       state label (the kept changes full too)
//   ratio bytes_per_region_2x_1x VALUE  heap after twice the capacity / after it,
//                                       every echo changing the state label
// and the peak heap of passes over 2,000 regions, board included, against
// 128 MiB (see --help).
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "board/region_board.h"
#include "board/server_list_columns.h"
#include "history/session_history.h"
#include "latency/measurement_pass.h"
#include "ratio_reporter.h"
#include "support/allocation_counter.h"
#include "support/probe_double.h"

namespace {

constexpr int kRows = 300;

// Answers every echo at once with a round-trip time of 1 to 40 ms.
class InstantProbe : public quillark::testing::ProbeDouble {
  public:
    int Answer(const std::string& host) const override {
        return 1 + static_cast<int>(std::hash<std::string>()(host) % 40);
    }
};

class FixedStatus : public quillark::RegionStatusSource {
  public:
    bool FetchRegionStatus() override { return true; }
    std::string LookupRegionStatus(const std::string&) const override { return "正常"; }
};

void FillBoard(quillark::RegionBoard& board) {
    std::vector<quillark::RegionBoard::Entry> entries;
    for (int i = 0; i < kRows; ++i) {
        entries.push_back(
            {"region", "", "10.0." + std::to_string(i / 256) + "." + std::to_string(i % 256), ""});
    }
    board.Reset(entries);
}

double ProcessCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// One pass per iteration, from its start until its last worker has written
// its row; with range(0) = 1 the history observes every echo. The time kept
// is the CPU time of all the process's threads over the pass: the pass's
// work, which other programs on a busy machine inflate far less than its
// wall-clock time (the "real_time" columns show the work, the wall-clock
// median is the "wall_ms" counter).
void BM_Pass(benchmark::State& state) {
    quillark::RegionBoard board;
    FillBoard(board);
    const InstantProbe probe;
    FixedStatus status;
    quillark::WorkerTracker tracker;
    quillark::SessionHistory history;
    quillark::MeasurementPass pass(board, status, probe, tracker);
    if (state.range(0) == 1) {
        pass.SetObserver(&history);
    }
    // Untimed: the first pass also makes every region's ring, once per run of
    // the program.
    pass.Run();
    tracker.WaitIdle(std::chrono::hours(1));
    double wall_seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const double cpu_start = ProcessCpuSeconds();
        pass.Run();
        tracker.WaitIdle(std::chrono::hours(1));
        state.SetIterationTime(ProcessCpuSeconds() - cpu_start);
        wall_seconds +=
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["wall_ms"] =
        benchmark::Counter(wall_seconds * 1000 / static_cast<double>(state.iterations()));
}

BENCHMARK(BM_Pass)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->MinTime(0.2)
    ->Repetitions(25)
    ->ReportAggregatesOnly(true);

quillark::LatencySample Sample(std::size_t i, bool changing_state) {
    const char* state = changing_state && i % 2 == 1 ? "维护" : "正常";
    return {std::chrono::system_clock::time_point(std::chrono::seconds(i)),
            static_cast<int>(i % 300), state};
}

// Heap per region after `samples` echoes to each of kRows regions.
double BytesPerRegion(std::size_t samples, bool changing_state) {
    const size_t before = quillark::testing::LiveHeapBytes();
    double bytes = 0;
    {
        quillark::SessionHistory history;
        for (std::size_t i = 0; i < samples; ++i) {
            for (int row = 1; row <= kRows; ++row) {
                history.Measured(quillark::RowId(row), Sample(i, changing_state));
            }
        }
        bytes = static_cast<double>(quillark::testing::LiveHeapBytes() - before) / kRows;
    }
    return bytes;
}

// A status service whose label for every region changes every pass, each one
// `label_bytes` long: what a hostile service could send.
class ChangingStatus : public quillark::RegionStatusSource {
  public:
    explicit ChangingStatus(std::size_t label_bytes) : label_bytes_(label_bytes) {}
    bool FetchRegionStatus() override {
        ++pass_;
        return true;
    }
    std::string LookupRegionStatus(const std::string&) const override {
        return std::to_string(pass_.load()) + std::string(label_bytes_, 'x');
    }

  private:
    std::size_t label_bytes_;
    std::atomic<int> pass_{0};
};

// Peak heap of `passes` test passes over `regions` regions, board and history
// included, each region's history keeping up to `samples` samples.
double PeakHeapOfPasses(int regions, int passes, std::size_t samples,
                        quillark::RegionStatusSource& status) {
    const std::size_t before = quillark::testing::LiveHeapBytes();
    quillark::testing::ResetPeakHeapBytes();
    {
        quillark::RegionBoard board;
        std::vector<quillark::RegionBoard::Entry> entries;
        for (int i = 0; i < regions; ++i) {
            entries.push_back({"电信" + std::to_string(i) + "区 ", "大区" + std::to_string(i),
                               "10.0." + std::to_string(i / 256) + "." + std::to_string(i % 256),
                               "中国 - 城市电信"});
        }
        board.Reset(entries);
        const InstantProbe probe;
        quillark::WorkerTracker tracker;
        quillark::SessionHistory history(samples);
        quillark::MeasurementPass pass(board, status, probe, tracker);
        pass.SetObserver(&history);
        for (int i = 0; i < passes; ++i) {
            pass.Run();
            tracker.WaitIdle(std::chrono::hours(1));
        }
    }
    return static_cast<double>(quillark::testing::PeakHeapBytes() - before);
}

constexpr double kMiB = 1024.0 * 1024.0;

void PrintMemoryRatios() {
    FixedStatus normal;
    // The headless program keeps no samples; --once is one pass.
    std::printf("ratio once_peak_heap_2000_over_128mib %.3f\n",
                PeakHeapOfPasses(2000, 1, 0, normal) / (128 * kMiB));
    // The window keeps the default number of samples per region.
    std::printf("ratio window_peak_heap_2000_100_passes_over_128mib %.3f\n",
                PeakHeapOfPasses(2000, 100, quillark::RegionHistory::kDefaultCapacity, normal) /
                    (128 * kMiB));
    // 30 regions whose 20 KB state label changes every pass.
    ChangingStatus hostile(20'000);
    std::printf("ratio hostile_labels_peak_heap_30_80_passes_over_128mib %.3f\n",
                PeakHeapOfPasses(30, 80, quillark::RegionHistory::kDefaultCapacity, hostile) /
                    (128 * kMiB));
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::puts(
                "usage: bench_history [Google Benchmark flags]\n"
                "Times a test pass over 300 rows (one thread per row, a probe that answers at\n"
                "once from memory) without the session history (BM_Pass/0) and with it\n"
                "observing the pass (BM_Pass/1), 25 runs each in a random order, and measures\n"
                "the heap a region's history takes (counted by this binary's operator new).\n"
                "A pass's time is the CPU time of all the process's threads over it (the\n"
                "wall_ms column shows its wall-clock time). Prints the medians and then\n"
                "  ratio pass_with_history_300 VALUE   median with / median without\n"
                "  bytes_per_region VALUE              heap per region after the default\n"
                "                                      capacity of echoes (a full ring)\n"
                "  bytes_per_region_changing_state VALUE  the same, every echo changing the\n"
                "                                      state label\n"
                "  ratio bytes_per_region_2x_1x VALUE  heap after twice the capacity / after\n"
                "                                      it, every echo changing the state label\n"
                "  ratio once_peak_heap_2000_over_128mib VALUE  peak heap of one pass over\n"
                "                                      2,000 regions keeping no samples (as\n"
                "                                      quillark-cli --once) / 128 MiB\n"
                "  ratio window_peak_heap_2000_100_passes_over_128mib VALUE  the same over\n"
                "                                      100 passes keeping samples (the window)\n"
                "  ratio hostile_labels_peak_heap_30_80_passes_over_128mib VALUE  80 passes\n"
                "                                      over 30 regions whose 20 KB state label\n"
                "                                      changes every pass / 128 MiB");
            return 0;
        }
    }
    // The runs of the two cases take turns in a random order, so that a
    // machine getting busier or quieter meanwhile does not favour either.
    std::vector<char*> args(argv, argv + argc);
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, interleave);  // a flag given later wins
    int arg_count = static_cast<int>(args.size());
    benchmark::Initialize(&arg_count, args.data());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double without = reporter.Time("BM_Pass/0");
    const double with = reporter.Time("BM_Pass/1");
    std::printf("ratio pass_with_history_300 %.3f\n", without > 0 ? with / without : 0.0);

    const std::size_t capacity = quillark::RegionHistory::kDefaultCapacity;
    std::printf("bytes_per_region %.0f\n", BytesPerRegion(capacity, false));
    const double full = BytesPerRegion(capacity, true);
    std::printf("bytes_per_region_changing_state %.0f\n", full);
    std::printf("ratio bytes_per_region_2x_1x %.3f\n", BytesPerRegion(2 * capacity, true) / full);
    PrintMemoryRatios();
    return 0;
}
