// JSON reader against nlohmann::json on a catalogue-shaped array of N objects
// (old_name, new_name, domain): parse, count, and read all 3N strings by path.
// Ends with
//   ratio json_vs_nlohmann_10k VALUE     our time / nlohmann's at N = 10,000
//   ratio json_scaling_100k_10k VALUE    our time at N = 100,000 / at N = 10,000
//   ratio json_memory_100k VALUE         our peak heap growth / input bytes at N = 100,000
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "json/json_document.h"
#include "platform/text/text_codec.h"
#include "ratio_reporter.h"
#include "support/allocation_counter.h"

namespace {

// The catalogue in UTF-8 (for the peer) with Chinese region names.
std::string CatalogueUtf8(int count) {
    // The old name of object i takes entry i % 10 and its new name takes entry (i + 3) % 10, so
    // the two names in one object always differ; for i = 1, they are entries 1 and 4.
    static const char* const kNames[] = {"艾欧尼亚", "祖安",   "诺克萨斯", "班德尔城", "皮尔特沃夫",
                                         "战争学院", "巨神峰", "雷瑟守备", "裁决之地", "黑色玫瑰"};
    std::string text = "[";
    for (int i = 1; i <= count; ++i) {
        const std::string n = std::to_string(i);
        // The first object is preceded by a line break alone and every later one by a comma and a
        // line break, so count = 2 gives "[\n  {...},\n  {...}\n]" and count = 0 gives "[\n]".
        text += i == 1 ? "\n  " : ",\n  ";
        text += R"({"old_name": ")" + std::string(kNames[i % 10]) + n + R"(", "new_name": "电信)" +
                n + R"(区 )" + kNames[(i + 3) % 10] + R"(", "domain": "hn)" + n +
                R"(-gz.lol.example.com"})";
    }
    return text + "\n]";
}

// The same catalogue in two encodings: the GBK text is fed to JsonDocument and the UTF-8 text to
// nlohmann.
struct Inputs {
    std::string gbk;
    std::string utf8;
};

const Inputs& InputFor(int count) {
    // The static map builds and converts each size only once, on its first request, which happens
    // before any timed loop; references into a std::map stay valid when later sizes are inserted.
    static std::map<int, Inputs> inputs;
    auto found = inputs.find(count);
    if (found == inputs.end()) {
        std::string utf8 = CatalogueUtf8(count);
        found = inputs.emplace(count, Inputs{quillark::TextCodec::Utf8ToGbk(utf8), utf8}).first;
    }
    return found->second;
}

const char* const kMembers[] = {"old_name", "new_name", "domain"};

// Our work, as the catalogue loader does it. Returns the bytes read.
size_t ReadWithJsonDocument(const std::string& text) {
    quillark::JsonDocument document;
    document.Parse(text, false);
    // The empty path names the root array, so this is the number of catalogue objects.
    const int count = document.GetCount("");
    size_t bytes = 0;
    for (int i = 1; i <= count; ++i) {
        // Element paths are 1-based: i = 3 gives "[3].old_name", "[3].new_name" and "[3].domain".
        const std::string element = "[" + std::to_string(i) + "].";
        for (const char* member : kMembers) {
            // The byte total depends on every read, so the caller's DoNotOptimize keeps all 3N
            // lookups alive.
            bytes += document.GetText(element + member).size();
        }
    }
    return bytes;
}

size_t ReadWithNlohmann(const std::string& text) {
    const nlohmann::json document = nlohmann::json::parse(text);
    size_t bytes = 0;
    // nlohmann walks the elements directly, whereas the JsonDocument side looks each string up by
    // a path text.
    for (const nlohmann::json& element : document) {
        for (const char* member : kMembers) {
            bytes += element[member].get<std::string>().size();
        }
    }
    return bytes;
}

void BM_QuillarkJson(benchmark::State& state) {
    const std::string& text = InputFor(static_cast<int>(state.range(0))).gbk;
    for (auto _ : state) {
        benchmark::DoNotOptimize(ReadWithJsonDocument(text));
    }
    // Throughput is based on each side's own input size; GBK stores each Chinese character in 2
    // bytes where UTF-8 takes 3, so the two byte counts differ for the same catalogue.
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}

void BM_Nlohmann(benchmark::State& state) {
    const std::string& text = InputFor(static_cast<int>(state.range(0))).utf8;
    for (auto _ : state) {
        benchmark::DoNotOptimize(ReadWithNlohmann(text));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}

void Sizes(benchmark::internal::Benchmark* benchmark) {
    // main later reads the 10,000 and 100,000 results back by the names these arguments produce,
    // such as "BM_QuillarkJson/10000".
    benchmark->Arg(100)->Arg(1000)->Arg(10000)->Arg(100000);
}

BENCHMARK(BM_QuillarkJson)
    ->Apply(Sizes)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_Nlohmann)
    ->Apply(Sizes)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// Peak heap growth of one run of our work over what was live before it (the
// input text is already allocated), relative to the input size.
double MemoryRatio(int count) {
    // Fetches the text before taking the baseline, so the input, which may be built here on first
    // use, is not counted as growth.
    const std::string& text = InputFor(count).gbk;
    const size_t before = quillark::testing::LiveHeapBytes();
    quillark::testing::ResetPeakHeapBytes();
    benchmark::DoNotOptimize(ReadWithJsonDocument(text));
    // For example, a 5 MB input whose run peaks 10 MB above the baseline gives 2.
    return static_cast<double>(quillark::testing::PeakHeapBytes() - before) /
           static_cast<double>(text.size());
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::puts(
                "usage: bench_json [Google Benchmark flags]\n"
                "Parses a catalogue-shaped JSON array of N objects (N = 100, 1,000, 10,000,\n"
                "100,000) with JsonDocument (GBK text) and reads all 3N member strings by path,\n"
                "against nlohmann::json on the same text in UTF-8; 5 runs each. Prints the\n"
                "medians and then\n"
                "  ratio json_vs_nlohmann_10k VALUE   our time / nlohmann's at N = 10,000\n"
                "  ratio json_scaling_100k_10k VALUE  our time at 100,000 / at 10,000\n"
                "  ratio json_memory_100k VALUE       peak heap growth of one run at 100,000,\n"
                "                                     counted by this binary's operator new,\n"
                "                                     / input bytes");
            return 0;
        }
    }
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double ours_10k = reporter.Time("BM_QuillarkJson/10000");
    const double ours_100k = reporter.Time("BM_QuillarkJson/100000");
    const double peer_10k = reporter.Time("BM_Nlohmann/10000");
    // A guard against a missing or zero peer time, as happens when a --benchmark_filter leaves
    // that case out; the ratio is then printed as 0.
    std::printf("ratio json_vs_nlohmann_10k %.2f\n", peer_10k > 0 ? ours_10k / peer_10k : 0.0);
    std::printf("ratio json_scaling_100k_10k %.2f\n", ours_10k > 0 ? ours_100k / ours_10k : 0.0);
    // Runs after all the timed benchmarks, on its own.
    std::printf("ratio json_memory_100k %.2f\n", MemoryRatio(100000));
    return 0;
}
